// The processor: the programs' view of it (platform/cpu.h, platform/code.h), and what the PC's
// own routines need beside: the interrupt flag as state, the register image that a service
// routine (BIOS, DOS) works on while it runs, interrupt points, and HLT.
//
// Pending hardware interrupts are taken at interrupt points: every call a program makes into the
// PC (a port access, an interrupt or DOS or BIOS call, a DPMI service). That keeps runs
// deterministic while a handler can still run between any two of a program's platform calls.
// The CPU does not know who raises them: at reset the board connects its interrupt line.
#pragma once
#include "platform/code.h"
#include "platform/cpu.h"

struct cpu_wiring {
    // Called at every interrupt point: takes the interrupts that are pending and allowed.
    void (*interrupt_line)() = nullptr;
    // HLT: lets time pass until something can happen.
    void (*halt)() = nullptr;
};

void cpu_reset(const cpu_wiring& wiring); // interrupts enabled, no service running

bool interrupts_enabled();
void set_interrupt_flag(bool enabled); // restores a saved state without an interrupt point

void interrupt_point();
void halt_until_interrupt(); // HLT

// Runs the protected-mode interrupt routine at `at` as the processor would, flags saved and
// restored around it. A machine fault if nothing stands there (as call_interrupt_routine).
void call_pm_interrupt_routine(pm_address at);

// The register image of the service routine now running (valid inside a routine entered by
// raise_interrupt or a DPMI real-mode call).
regs& service_regs();
regs* swap_service_regs(regs* image); // enters or leaves a service call; returns the previous
