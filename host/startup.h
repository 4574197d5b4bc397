// Start-up: a program executable links one of start_real_mode.cpp or start_protected_mode.cpp,
// whose start-up code boots the machine from the host's settings before main runs, as a DOS
// program's start-up code (or its extender's) runs before main.
#pragma once
#include "pc/machine.h"

void boot_machine(cpu_mode mode);
