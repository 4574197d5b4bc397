#include "tools/noisy_pcx.h"

namespace {

constexpr int width = 320;
constexpr int height = 200;

// xorshift32: small, fast and the same everywhere.
struct random_bytes {
    std::uint32_t state;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

void put_word(std::vector<std::uint8_t>& out, std::size_t at, unsigned value) {
    out[at] = std::uint8_t(value & 0xFF);
    out[at + 1] = std::uint8_t(value >> 8);
}

std::vector<std::uint8_t> header() {
    std::vector<std::uint8_t> h(128, 0);
    h[0] = 10; // manufacturer
    h[1] = 5;  // version: 256-colour palette at the end
    h[2] = 1;  // run-length encoding
    h[3] = 8;  // bits per pixel
    put_word(h, 8, width - 1);
    put_word(h, 10, height - 1);
    put_word(h, 12, 72);
    put_word(h, 14, 72);
    h[65] = 1; // planes
    put_word(h, 66, width);
    put_word(h, 68, 1); // colour palette
    return h;
}

} // namespace

noisy_picture make_noisy_pcx(std::uint32_t seed) {
    random_bytes random{seed == 0 ? 1u : seed};
    noisy_picture p;
    p.pixels.reserve(width * height);
    p.file = header();
    for (int y = 0; y < height; ++y) {
        // Runs never cross the end of a row, as the format requires.
        int x = 0;
        while (x < width) {
            std::uint32_t r = random.next();
            auto colour = std::uint8_t(r >> 8);
            int run = (r & 0xFF) < 230 ? 1 : 2 + int((r >> 16) % 4);
            if (run > width - x) run = width - x;
            if (run > 1 || colour >= 0xC0) p.file.push_back(std::uint8_t(0xC0 | run));
            p.file.push_back(colour);
            p.pixels.insert(p.pixels.end(), std::size_t(run), colour);
            x += run;
        }
    }
    p.file.push_back(0x0C);
    for (int i = 0; i < 768; ++i) p.file.push_back(std::uint8_t(random.next() >> 24));
    return p;
}
