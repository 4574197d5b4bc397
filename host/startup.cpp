/*
 * Boots the host, then resets the machine with the result.
 */
#include "host/startup.h"
#include "host/host.h"

void boot_machine(cpu_mode mode) { machine_reset(host_boot(mode), &host_seam_for_pc()); }
