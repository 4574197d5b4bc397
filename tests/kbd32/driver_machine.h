// Every test starts from a machine at power-on, booted as the 32-bit program's, and from the
// driver's data as the program's start finds it: all zero. Machine stops become exceptions, so
// a machine fault fails the test instead of ending the process.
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

class driver_test : public ::testing::Test {
  protected:
    void power_on(machine_settings settings = {.mode = cpu_mode::protected_mode}) {
        set_stop_handler(throw_on_stop);
        machine_reset(settings);
        std::memset(keyb, 0, sizeof keyb);
        std::memset(oldkeyb, 0, sizeof oldkeyb);
        std::memset(keyspressed, 0, sizeof keyspressed);
        numkeyspressed = 0;
        keyevent = 0;
        kb_installed = 0;
    }
    void SetUp() override { power_on(); }
    // The next test's machine must not find the driver still installed.
    void TearDown() override {
        kb_exit();
        set_stop_handler(nullptr);
    }
};

// One byte from the keyboard, taken by the interrupt at the next interrupt point.
inline void key_byte(byte b) {
    keyboard_send(b);
    interrupt_point();
    ASSERT_TRUE(keyboard_idle()) << "byte " << int(b) << " was not taken";
}
