// Surfaces for the library's tests: 64000 bytes with guard bytes before and after, so that a
// write outside the surface shows; under AddressSanitizer the guards are poisoned as well, so a
// read of them is reported at once.
#pragma once
#include "gfx32/velmor.h"
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define GUARDED_SURFACE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GUARDED_SURFACE_ASAN 1
#endif
#endif
#ifdef GUARDED_SURFACE_ASAN
#include <sanitizer/asan_interface.h>
#endif

class guarded_surface {
public:
    // 64 KiB each side: more than a 16-bit offset can reach past either end.
    static constexpr std::size_t guard_bytes = 0x10000;
    static constexpr std::size_t surface_bytes = 64000;

    explicit guarded_surface(byte fill = 0) : storage_(surface_bytes + 2 * guard_bytes) {
        for (std::size_t i = 0; i < guard_bytes; ++i) {
            storage_[i] = guard_value(i);
            storage_[guard_bytes + surface_bytes + i] = guard_value(i + 1);
        }
        fill_with(fill);
        poison(true);
    }
    ~guarded_surface() { poison(false); }
    guarded_surface(const guarded_surface&) = delete;
    guarded_surface& operator=(const guarded_surface&) = delete;

    scrntype pixels() { return storage_.data() + guard_bytes; }
    byte& at(int x, int y) { return pixels()[x + 320 * y]; }
    std::vector<byte> contents() { return {pixels(), pixels() + surface_bytes}; }
    void fill_with(byte value) {
        for (std::size_t i = 0; i < surface_bytes; ++i) pixels()[i] = value;
    }
    // Every pixel a value of its own position, so that a copy from the wrong place shows.
    void fill_with_pattern() {
        for (std::size_t i = 0; i < surface_bytes; ++i) pixels()[i] = byte(i * 7 + i / 320 * 13);
    }

    // Every byte of both guards, compared as a block with what was written there.
    bool guards_intact() {
        poison(false);
        const byte* expected = guard_pattern();
        bool intact = std::memcmp(storage_.data(), expected, guard_bytes) == 0 &&
                      std::memcmp(storage_.data() + guard_bytes + surface_bytes, expected + 1,
                                  guard_bytes) == 0;
        poison(true);
        return intact;
    }

    // A stray write, for the guards' own test: adds `delta` to the guard byte at `offset` from
    // the first pixel (-1 is the last byte before the surface, surface_bytes the first after).
    void change_outside(std::ptrdiff_t offset, byte delta) {
        poison(false);
        byte& b = storage_[std::size_t(std::ptrdiff_t(guard_bytes) + offset)];
        b = byte(b + delta);
        poison(true);
    }

private:
    // Varied rather than constant, so that a stray write of any one colour cannot match it all.
    static byte guard_value(std::size_t i) { return byte(i * 131 + 17); }
    // guard_value(0) .. guard_value(guard_bytes): the guard before starts at 0, the one after at 1.
    static const byte* guard_pattern() {
        static const std::vector<byte> pattern = [] {
            std::vector<byte> p(guard_bytes + 1);
            for (std::size_t i = 0; i < p.size(); ++i) p[i] = guard_value(i);
            return p;
        }();
        return pattern.data();
    }
    void poison([[maybe_unused]] bool on) {
#ifdef GUARDED_SURFACE_ASAN
        byte* before = storage_.data();
        byte* after = storage_.data() + guard_bytes + surface_bytes;
        if (on) {
            ASAN_POISON_MEMORY_REGION(before, guard_bytes);
            ASAN_POISON_MEMORY_REGION(after, guard_bytes);
        } else {
            ASAN_UNPOISON_MEMORY_REGION(before, guard_bytes);
            ASAN_UNPOISON_MEMORY_REGION(after, guard_bytes);
        }
#endif
    }
    std::vector<byte> storage_;
};
