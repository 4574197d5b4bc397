// The driver's suites: a 32-bit program's machine at power-on, and the driver's data as the
// program's start finds it: all zero.
#pragma once
#include "kbd32/velmorkb.h"
#include "pc/hw/cpu.h"
#include "pc/hw/pic.h"
#include "pc/hw/keyboard_controller.h"
#include "pc/machine.h"
#include "pc/stop.h"
#include "tests/support/machine_fixture.h"
#include <cstring>
#include <gtest/gtest.h>
#include <string>

class driver_test : public protected_mode_test {
protected:
    void fresh_program_state() override {
        std::memset(keyb, 0, sizeof keyb);
        std::memset(oldkeyb, 0, sizeof oldkeyb);
        std::memset(keyspressed, 0, sizeof keyspressed);
        numkeyspressed = 0;
        keyevent = 0;
        kb_installed = 0;
    }
    // The next test's machine must not find the driver still installed.
    void leave_program() override { kb_exit(); }
};

// One byte from the keyboard, taken by the interrupt at the next interrupt point.
inline void key_byte(byte b) {
    keyboard_send(b);
    interrupt_point();
    ASSERT_TRUE(keyboard_idle()) << "byte " << int(b) << " was not taken";
}
