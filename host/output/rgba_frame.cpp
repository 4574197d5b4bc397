/*
 * Keeps the palette and the converted picture between updates, so that only the rectangle reported
 * by changes_ is converted again.
 */
#include "host/output/rgba_frame.h"
#include <cstring>

frame_rect rgba_frame::update(const byte* pixels, const byte* dac) {
    frame_rect changed = changes_.update(pixels, dac);
    // A new DAC (or the first) comes with the whole frame changed.
    if (changed == frame_rect{0, 0, frame_width, frame_height}) {
        // A full-frame change under the same DAC merely rebuilds the same palette.
        for (std::size_t i = 0; i < 256; ++i) {
            for (std::size_t c = 0; c < 3; ++c) {
                palette_[4 * i + c] = expand_dac_component(dac[3 * i + c]);
            }
            palette_[4 * i + 3] = 255;
        }
    }
    for (int y = changed.y; y < changed.y + changed.height; ++y) {
        // At x 10, y 2 this is pixel 650, so byte 2600 of rgba_.
        std::size_t first = std::size_t(y) * frame_width + std::size_t(changed.x);
        for (std::size_t p = first; p < first + std::size_t(changed.width); ++p) {
            std::memcpy(&rgba_[4 * p], &palette_[4 * std::size_t(pixels[p])], 4);
        }
    }
    return changed;
}
