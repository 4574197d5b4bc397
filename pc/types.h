// The PC's basic types: the byte and word of the 8086, and the two kinds of code address.
#pragma once
#include <cstdint>

using byte = std::uint8_t;
using word = std::uint16_t;
using dword = std::uint32_t;

// A real-mode far pointer, offset first as it lies in memory.
struct far_ptr {
    word offset;
    word segment;
};
inline bool operator==(far_ptr a, far_ptr b) { return a.offset == b.offset && a.segment == b.segment; }

// A protected-mode code address: selector and 32-bit offset.
struct pm_address {
    dword offset;
    word selector;
};
inline bool operator==(pm_address a, pm_address b) {
    return a.offset == b.offset && a.selector == b.selector;
}
