/*
 * Scales palette-indexed frames into a window's pixel memory and reports which window rows it
 * wrote. set_target must accept a target before draw does anything; it fits a 4:3 view into the
 * window and maps each view column and row to a frame column and row. draw then compares the frame
 * with its copy of the last one, rewrites only the rows that differ, and lists them as bands for
 * the caller to push to the screen.
 */
#include "host/backends/window/frame_scaler.h"
#include <cstring>

frame_view fit_frame(int window_width, int window_height) {
    frame_view v;
    if (window_width <= 0 || window_height <= 0) return v;
    std::int64_t w = window_width, h = window_height;
    // Compares the window's shape with 4:3 without dividing: 1000x600 gives 3000 >= 2400, so the
    // height fills, the width is 600 * 4 / 3 = 800 and x is 100.
    if (w * 3 >= h * 4) {
        v.height = window_height;
        v.width = int(h * 4 / 3);
    } else {
        v.width = window_width;
        v.height = int(w * 3 / 4);
    }
    v.x = (window_width - v.width) / 2;
    v.y = (window_height - v.height) / 2;
    return v;
}

bool frame_scaler::set_target(int width, int height, int bytes_per_pixel, int pitch) {
    everything_ = true;
    bool usable = width > 0 && height > 0 && (bytes_per_pixel == 2 || bytes_per_pixel == 4) &&
                  pitch >= width * bytes_per_pixel;
    // The zeroed sizes make draw return at once, and make the next good target rebuild the maps.
    if (!usable) {
        width_ = height_ = bytes_per_pixel_ = pitch_ = 0;
        view_ = frame_view{};
        return false;
    }
    // The maps depend on the size alone, so a new pitch or pixel format keeps them.
    if (width != width_ || height != height_) {
        view_ = fit_frame(width, height);
        column_map_.resize(std::size_t(view_.width));
        for (int dx = 0; dx < view_.width; ++dx) {
            column_map_[std::size_t(dx)] = frame_column_at(dx, view_.width);
        }
        row_map_.resize(std::size_t(view_.height));
        for (int dy = 0; dy < view_.height; ++dy) {
            row_map_[std::size_t(dy)] = frame_row_at(dy, view_.height);
        }
    }
    width_ = width;
    height_ = height;
    bytes_per_pixel_ = bytes_per_pixel;
    pitch_ = pitch;
    return true;
}

template <typename Pixel>
void frame_scaler::write_row(const byte* source_row, const std::uint32_t* palette,
                             byte* out) const {
    byte* p = out + std::size_t(view_.x) * sizeof(Pixel);
    for (int column : column_map_) {
        Pixel value = Pixel(palette[source_row[column]]);
        std::memcpy(p, &value, sizeof value); // a window row need not be aligned for Pixel
        p += sizeof value;
    }
}

void frame_scaler::draw(const byte* pixels, const std::uint32_t* palette, bool palette_changed,
                        byte* target, std::vector<row_band>& bands) {
    bands.clear();
    if (width_ == 0) return;
    // drawn_ is empty before the first draw; the size test then skips the memcmp below, which
    // would read past its end.
    bool all = everything_ || palette_changed || drawn_.size() != frame_pixels;
    bool changed[frame_height];
    bool any = all;
    for (int y = 0; y < frame_height; ++y) {
        std::size_t at = std::size_t(y) * frame_width;
        changed[y] = all || std::memcmp(drawn_.data() + at, pixels + at, frame_width) != 0;
        any = any || changed[y];
    }
    if (!any) return;
    drawn_.assign(pixels, pixels + frame_pixels);

    if (everything_) {
        // The bars: black is what the palette may not have, so zero bytes (black in every
        // format the window gives without an alpha channel).
        for (int y = 0; y < height_; ++y) {
            byte* row = target + std::ptrdiff_t(y) * pitch_;
            if (y < view_.y || y >= view_.y + view_.height) {
                std::memset(row, 0, std::size_t(width_) * std::size_t(bytes_per_pixel_));
                continue;
            }
            std::memset(row, 0, std::size_t(view_.x) * std::size_t(bytes_per_pixel_));
            int right = view_.x + view_.width;
            std::memset(row + std::ptrdiff_t(right) * bytes_per_pixel_, 0,
                        std::size_t(width_ - right) * std::size_t(bytes_per_pixel_));
        }
    }
    // A frame row covers one or more neighbouring window rows: the first is scaled, the
    // others are copies of it.
    const byte* scaled = nullptr;
    // No frame row is -1, so the first row written is scaled, not copied from the null `scaled`.
    int scaled_row = -1;
    std::size_t row_bytes = std::size_t(view_.width) * std::size_t(bytes_per_pixel_);
    std::size_t row_offset = std::size_t(view_.x) * std::size_t(bytes_per_pixel_);
    for (int dy = 0; dy < view_.height; ++dy) {
        int y = row_map_[std::size_t(dy)];
        if (!changed[y]) continue;
        int window_row = view_.y + dy;
        byte* out = target + std::ptrdiff_t(window_row) * pitch_;
        if (y == scaled_row) {
            std::memcpy(out + row_offset, scaled, row_bytes);
        } else {
            const byte* source = pixels + std::size_t(y) * frame_width;
            if (bytes_per_pixel_ == 4) write_row<std::uint32_t>(source, palette, out);
            else write_row<std::uint16_t>(source, palette, out);
            scaled = out + row_offset;
            scaled_row = y;
        }
        // In a 320x240 window frame row 2 covers window rows 2 and 3: the first opens the band {2,
        // 1}, the second makes it {2, 2}.
        if (!bands.empty() && bands.back().y + bands.back().height == window_row) {
            ++bands.back().height;
        } else {
            bands.push_back({window_row, 1});
        }
    }
    // The loop's bands cover view rows only; the bars were written too, so the whole height is
    // reported.
    if (everything_) bands.assign(1, row_band{0, height_});
    everything_ = false;
}
