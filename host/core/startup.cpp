/*
 * Resets the machine with the host's seam before entering program_main, whose return value it
 * passes on.
 */
#include "host/core/startup.h"
#include "host/core/host.h"

int host_main(cpu_mode mode) {
    machine_reset(host_boot(mode), &host_seam_for_pc());
    return program_main();
}
