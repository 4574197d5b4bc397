// The processor: the programs' view of it (platform/cpu.h), and what the PC's own routines need
// beside: the interrupt flag as state, and the register image that a service routine (BIOS,
// DOS) works on while it runs.
#pragma once
#include "platform/cpu.h"

bool interrupts_enabled();
void set_interrupt_flag(bool enabled); // restores a saved state without an interrupt point

// The register image of the service routine now running (valid inside a routine entered by
// raise_interrupt or a DPMI real-mode call).
regs& service_regs();
regs* swap_service_regs(regs* image); // enters or leaves a service call; returns the previous

void cpu_reset(); // interrupts enabled, no service running
