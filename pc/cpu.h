// The processor as the programs see it: the interrupt flag, software interrupts with a register
// image, and the register image that a service routine (BIOS, DOS) works on while it runs.
#pragma once
#include "pc/types.h"

struct regs {
    word ax, bx, cx, dx, si, di, bp, ds, es, flags;
};
constexpr word carry_flag = 0x0001;
constexpr word zero_flag = 0x0040;
constexpr word interrupt_enable_flag = 0x0200;

constexpr byte high_byte(word w) { return byte(w >> 8); }
constexpr byte low_byte(word w) { return byte(w & 0xFF); }
constexpr word make_word(byte high, byte low) { return word((high << 8) | low); }

// INT n: an interrupt point, then the routine at vector n of the interrupt vector table runs with
// `r` as its register image and interrupts disabled; on return `r` holds what it left there and
// the interrupt flag is as it was before.
void raise_interrupt(byte n, regs& r);

// CLI and STI. Enabling is an interrupt point, so a pending interrupt runs at once.
void disable_interrupts();
void enable_interrupts();
bool interrupts_enabled();
void set_interrupt_flag(bool enabled); // restores a saved state without an interrupt point

// The register image of the service routine now running (valid inside a routine entered by
// raise_interrupt or a DPMI real-mode call).
regs& service_regs();
regs* swap_service_regs(regs* image); // enters or leaves a service call; returns the previous

// Reads and writes the interrupt vector table entry of interrupt n.
far_ptr get_vector(byte n);
void set_vector(byte n, far_ptr handler);

void cpu_reset(); // interrupts enabled, no service running
