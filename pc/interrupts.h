// Delivery of hardware interrupts. The only hardware interrupt is IRQ 1 from the keyboard
// controller, interrupt 9, through the PIC at port 20h.
//
// Pending interrupts are delivered at interrupt points: every call a program makes into the PC
// (a port access, an interrupt or DOS or BIOS call, a DPMI service). Delivery needs the interrupt
// flag set and IRQ 1 not in service at the PIC; the handler runs with interrupts disabled and the
// flag is restored when it returns. That keeps runs deterministic while a handler can still run
// between any two of a program's platform calls.
#pragma once
#include "pc/types.h"
#include <cstdint>

void interrupt_point();
// How many interrupt points have passed since reset: the clock uses it to tell a program that
// only polls the status port from one that does other work between reads.
std::uint64_t interrupt_points_passed();

// The PIC's view of IRQ 1.
void pic_request_irq1();      // the keyboard controller has a byte for the processor
bool pic_irq1_pending();
bool pic_irq1_in_service();   // set at delivery, cleared by end of interrupt (20h to port 20h)

// In protected mode, hardware interrupts go to the protected-mode vector table (dpmi.h);
// in real mode, to the interrupt vector table in memory.
void interrupts_reset();
