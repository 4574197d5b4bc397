// Arbitrary coordinates and colours for the drawing primitives, on surfaces whose guards must
// stay intact (and, poisoned, must not be read).
#include "gfx32/velmor.h"
#include "guarded_surface.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Reads the input as a stream of little-endian fields; past its end every field reads 0.
struct input_reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    byte next_byte() { return at < size ? data[at++] : 0; }
    std::int16_t next_coordinate() {
        byte low = next_byte();
        return std::int16_t(word(low | word(next_byte()) << 8));
    }
    rect next_rect() {
        rect r;
        r.x = next_coordinate();
        r.y = next_coordinate();
        r.x2 = next_coordinate();
        r.y2 = next_coordinate();
        return r;
    }
};

guarded_surface* source;
guarded_surface* destination;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!source) {
        source = new guarded_surface;
        source->fill_with_pattern();
        destination = new guarded_surface;
    }
    input_reader in{data, size};
    // Each record: an operation, four coordinates (two rectangles for scale_xfer), a colour.
    for (int op = 0; op < 8 && in.at < size; ++op) {
        byte kind = in.next_byte() % 4;
        rect a = in.next_rect();
        switch (kind) {
        case 0: line(a.x, a.y, a.x2, a.y2, in.next_byte(), destination->pixels()); break;
        case 1: box(a.x, a.y, a.x2, a.y2, in.next_byte(), destination->pixels()); break;
        case 2: xfer(a.x, a.y, a.x2, a.y2, source->pixels(), destination->pixels()); break;
        default: scale_xfer(a, in.next_rect(), source->pixels(), destination->pixels()); break;
        }
    }
    if (!source->guards_intact() || !destination->guards_intact()) std::abort();
    return 0;
}
