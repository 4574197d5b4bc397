// The frames host_probe shows, shared with the tests that check what it captured.
#pragma once
#include "platform/types.h"
#include <cstdint>

inline byte probe_mode(std::uint64_t n) { return n <= 2 ? 0x03 : 0x13; }

inline void probe_frame(std::uint64_t n, byte* memory, byte* dac) {
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) memory[x + 320 * y] = byte(x + 2 * y + n);
    }
    for (int i = 0; i < 768; ++i) dac[i] = byte((i + n) % 64);
}
