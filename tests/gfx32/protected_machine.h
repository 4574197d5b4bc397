// Every test starts from a machine at power-on, booted as the 32-bit program's.
#pragma once
#include "pc/machine.h"
#include "pc/stop.h"
#include <gtest/gtest.h>

class protected_machine : public ::testing::Test {
protected:
    void SetUp() override { machine_reset(machine_settings{.mode = cpu_mode::protected_mode}); }
};
