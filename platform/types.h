// The basic types the programs are written in: the 8086's byte, word and doubleword, the signed
// integers of 16 and 32 bits, and the two kinds of code address. Freestanding: a real-mode DOS
// program includes this with no C++ library behind it.
#pragma once
#include <stdint.h>

typedef uint8_t byte;
typedef uint16_t word;
typedef uint32_t dword;

// A real-mode far pointer, offset first as it lies in memory.
struct far_ptr {
    word offset;
    word segment;
};
inline bool operator==(far_ptr a, far_ptr b) {
    return a.offset == b.offset && a.segment == b.segment;
}

// A protected-mode code address: selector and 32-bit offset.
struct pm_address {
    dword offset;
    word selector;
};
inline bool operator==(pm_address a, pm_address b) {
    return a.offset == b.offset && a.selector == b.selector;
}
