// Start-up code of the 32-bit program: the extender's stub has switched to protected mode and
// set up the DPMI client before main runs; here, the machine is booted in protected mode.
#include "host/startup.h"

[[maybe_unused]] static const bool booted = (boot_machine(cpu_mode::protected_mode), true);
