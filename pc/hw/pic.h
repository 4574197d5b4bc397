// The interrupt controller (PIC, command port 20h), as far as IRQ 1 goes: the keyboard
// controller raises it, the PIC holds it pending until the processor allows interrupts, marks
// it in service while the handler runs, and an end of interrupt (20h to port 20h) clears that.
// The handler runs with interrupts disabled and the flag is restored when it returns.
#pragma once
#include "platform/types.h"

struct pic_wiring {
    // Runs the handler of interrupt n: in real mode through the interrupt vector table, in
    // protected mode through the DPMI host's vectors.
    void (*deliver)(byte n) = nullptr;
    // The outermost keyboard handler has returned, or an end of interrupt came after it did.
    void (*irq1_done)() = nullptr;
};

void pic_reset(const pic_wiring& wiring);
// Connected to the CPU's interrupt line: takes IRQ 1 while it is pending and allowed.
void pic_take_pending();

void pic_request_irq1(); // the keyboard controller has a byte for the processor
bool pic_irq1_pending();
bool pic_irq1_in_service(); // set at delivery, cleared by end of interrupt
