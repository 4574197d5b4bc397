// A noisy 320x200, 256-colour PCX picture: the hard case for a PCX decoder. Pixels are mostly
// literal bytes of random colour (a quarter of them C0h or above, which the format must write
// as runs of one) mixed with short runs of 2 to 5 pixels, so the file is large (about 68 KB)
// and a decoder takes a branch at almost every byte. The same seed gives the same bytes.
#pragma once
#include <cstdint>
#include <vector>

// The picture's 64000 colour indices, row by row, and the file that encodes them.
struct noisy_picture {
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> file;
};

noisy_picture make_noisy_pcx(std::uint32_t seed);
