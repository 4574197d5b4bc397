// Start-up code of a real-mode program: the machine is booted before main runs.
#include "host/startup.h"

[[maybe_unused]] static const bool booted = (boot_machine(cpu_mode::real_mode), true);
