/*
 * Finds the changed rectangle by comparing a frame with a stored copy, first by rows from both
 * ends, then by columns between them. The copy is updated before returning, so a rectangle left
 * undrawn is not reported again.
 */
#include "host/output/frame_changes.h"
#include <algorithm>
#include <cstring>

namespace {

const byte* row_at(const byte* pixels, int y) { return pixels + std::size_t(y) * frame_width; }

bool same_row(const byte* a, const byte* b, int y) {
    return std::memcmp(row_at(a, y), row_at(b, y), frame_width) == 0;
}

} // namespace

frame_rect frame_changes::update(const byte* pixels, const byte* dac) {
    const frame_rect whole{0, 0, frame_width, frame_height};
    // The empty test comes first: there is no stored DAC to compare before the first frame.
    if (last_.empty() || std::memcmp(last_.data() + frame_pixels, dac, dac_bytes) != 0) {
        last_.assign(pixels, pixels + frame_pixels);
        last_.insert(last_.end(), dac, dac + dac_bytes);
        return whole;
    }
    const byte* old = last_.data();
    int top = 0;
    while (top < frame_height && same_row(old, pixels, top)) ++top;
    if (top == frame_height) return {};
    // Needs no lower bound, since row top differs and stops the loop.
    int bottom = frame_height - 1;
    while (same_row(old, pixels, bottom)) --bottom;
    // Each row needs scanning only outside the columns already known to have changed: row top
    // differs, so the first scans find its leftmost and rightmost change.
    int left = frame_width, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const byte* a = row_at(old, y);
        const byte* b = row_at(pixels, y);
        int x = 0;
        while (x < left && a[x] == b[x]) ++x;
        left = std::min(left, x);
        x = frame_width - 1;
        while (x > right && a[x] == b[x]) --x;
        right = std::max(right, x);
    }
    // Rows outside top to bottom already match the copy.
    std::memcpy(last_.data() + std::size_t(top) * frame_width, row_at(pixels, top),
                std::size_t(bottom - top + 1) * frame_width);
    // Both edges are inclusive: columns 10 to 12 give width 3.
    return {left, top, right - left + 1, bottom - top + 1};
}
