// Start-up. The host owns the process's main: it boots the machine from the host's settings
// and then enters the program's own main, as a DOS program's start-up code (or its extender's)
// runs before the program's main. The build names a program's main `program_main` (the compile
// definition main=program_main, added by vgakit_program), so the program's source stays as it
// is written; an executable links one of start_real_mode.cpp or start_protected_mode.cpp.
#pragma once
#include "pc/machine.h"

int program_main();

// Boots the machine in `mode` and runs the program; its return value is the exit status.
int host_main(cpu_mode mode);
