// A mode 13h frame as the host shows and stores it: 320x200 palette indices looked up in the DAC.
// The DAC holds 6 bits per component; the host's 8 bits spread them over the full range so that
// 63 is full brightness (255), by repeating the top bits in the low ones.
#pragma once
#include "platform/types.h"
#include <cstddef>
#include <cstdint>

constexpr int frame_width = 320;
constexpr int frame_height = 200;
constexpr std::size_t frame_pixels = std::size_t(frame_width) * frame_height; // 64000
constexpr std::size_t dac_bytes = 768;
constexpr std::size_t rgb_frame_bytes = frame_pixels * 3;

constexpr byte expand_dac_component(byte six_bits) {
    byte v = byte(six_bits & 0x3F);
    return byte((v << 2) | (v >> 4));
}

// rgb: rgb_frame_bytes, red green blue per pixel, row by row from the top left.
void frame_to_rgb(const byte* pixels, const byte* dac, byte* rgb);
