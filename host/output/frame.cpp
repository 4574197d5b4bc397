/*
 * Turns palette indices into RGB bytes, expanding the DAC once per frame rather than per pixel.
 */
#include "host/output/frame.h"

void frame_to_rgb(const byte* pixels, const byte* dac, byte* rgb) {
    byte palette[dac_bytes];
    for (std::size_t i = 0; i < dac_bytes; ++i) palette[i] = expand_dac_component(dac[i]);
    for (std::size_t p = 0; p < frame_pixels; ++p) {
        // Index 255 reads bytes 765 to 767.
        const byte* entry = palette + 3 * std::size_t(pixels[p]);
        rgb[3 * p] = entry[0];
        rgb[3 * p + 1] = entry[1];
        rgb[3 * p + 2] = entry[2];
    }
}
