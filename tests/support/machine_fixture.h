// The one fixture of every suite that runs code on the emulated PC: the PC powered on afresh for
// every test, as a real-mode or a 32-bit program's machine, its stops (exit, run-time error,
// machine fault) turned into exceptions so that a test can watch a program stop and a fault
// fails one test instead of ending the test process, and the program's own state made fresh.
//
//   class my_test : public protected_mode_test {
//     protected:
//       void fresh_program_state() override { ... the library's globals as at program start }
//       void leave_program() override { ... what must not outlive the test }
//   };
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
    explicit machine_test(cpu_mode mode = cpu_mode::real_mode) : mode_(mode) {}

    // Power-on with the fixture's mode, or with settings of the test's own.
    void power_on() { power_on(machine_settings{.mode = mode_}); }
    void power_on(const machine_settings& settings) {
        set_stop_handler(throw_on_stop);
        machine_reset(settings);
        fresh_program_state();
    }
    // The program's globals as its start finds them; what the suite's library keeps.
    virtual void fresh_program_state() {}
    // Undoes what must not reach the next test (an installed handler, say).
    virtual void leave_program() {}

    void SetUp() override { power_on(); }
    void TearDown() override {
        leave_program();
        set_stop_handler(nullptr);
    }

private:
    cpu_mode mode_;
};

class protected_mode_test : public machine_test {
protected:
    protected_mode_test() : machine_test(cpu_mode::protected_mode) {}
};
