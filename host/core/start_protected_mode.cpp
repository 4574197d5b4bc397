// Start-up of a 32-bit program: as the extender's stub switches to protected mode and sets up
// the DPMI client before the program's main runs, the machine boots in protected mode first.
#include "host/core/startup.h"

int main() { return host_main(cpu_mode::protected_mode); }
