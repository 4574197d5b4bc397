// A fixture that powers the PC on afresh for every test and turns machine stops into exceptions,
// so that a test can watch a program stop without ending the test process.
#pragma once
#include "pc/machine.h"
#include "pc/stop.h"
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

struct machine_stopped : std::runtime_error {
    int status;
    machine_stopped(int s, const std::string& message) : std::runtime_error(message), status(s) {}
};

inline void throw_on_stop(int status, const std::string& message) {
    throw machine_stopped(status, message);
}

class machine_test : public ::testing::Test {
  protected:
    void power_on(machine_settings settings = {}) {
        set_stop_handler(throw_on_stop);
        machine_reset(settings);
    }
    void SetUp() override { power_on(); }
    void TearDown() override { set_stop_handler(nullptr); }
};
