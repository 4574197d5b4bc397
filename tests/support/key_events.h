// Key events as a DOS machine's keyboard hands them to the keyboard drivers' suites: each batch
// of bytes is sent at once, as a key script's events of one retrace are, so that the rest of a
// key's code follows its prefix the moment the prefix has been read at port 60h. After each
// batch the keys listed are down and no other; `pressed` lists the make codes of the run in
// order (the driver's queue of new keys, the unit's keys hit).
#pragma once
#include "pc/hw/cpu.h"
#include "pc/hw/keyboard_controller.h"
#include "platform/types.h"
#include <gtest/gtest.h>
#include <set>
#include <vector>

struct key_batch {
    std::vector<byte> bytes;
    std::set<int> down;
};

struct key_events {
    const char* name;
    std::vector<key_batch> batches;
    std::vector<byte> pressed;
};

inline void PrintTo(const key_events& e, std::ostream* os) { *os << e.name; }

// The batch's bytes, taken by interrupts at the next interrupt point, every one of them.
inline void send_batch(const std::vector<byte>& bytes) {
    for (byte b : bytes) keyboard_send(b);
    interrupt_point();
    ASSERT_TRUE(keyboard_idle()) << "a byte of the batch was not taken";
}

// clang-format off
inline std::vector<key_events> dos_key_events() {
    return {
        {"right_pressed_and_released", {{{0xE0, 0x4D}, {0x4D}}, {{0xE0, 0xCD}, {}}}, {0x4D}},
        // A key script's "-right +up" at one retrace.
        {"release_and_press_at_one_retrace",
         {{{0xE0, 0x4D}, {0x4D}}, {{0xE0, 0xCD, 0xE0, 0x48}, {0x48}}, {{0xE0, 0xC8}, {}}},
         {0x4D, 0x48}},
        {"two_arrows_released_together",
         {{{0xE0, 0x4B, 0xE0, 0x48}, {0x4B, 0x48}}, {{0xE0, 0xCB, 0xE0, 0xC8}, {}}},
         {0x4B, 0x48}},
        {"tap_within_a_frame", {{{0xE0, 0x50, 0xE0, 0xD0}, {}}}, {0x50}},
        // Pause: E1h and two bytes, twice; it has no release.
        {"pause_key", {{{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}}}, {0x1D, 0x45}},
        {"plain_keys_between", {{{0x24, 0xE0, 0x4D}, {0x24, 0x4D}}, {{0xA4, 0xE0, 0xCD}, {}}},
         {0x24, 0x4D}},
    };
}
// clang-format on
