// The processor as a real-mode program sees it: CLI and STI, software interrupts with a
// register image, and the interrupt vector table.
#pragma once
#include "platform/types.h"

// The registers an interrupt service takes and gives back. The flags word holds what the
// service returns (carry set on a DOS error); a caller leaves it 0 on the way in.
struct regs {
    word ax, bx, cx, dx, si, di, bp, ds, es, flags;
};
constexpr word carry_flag = 0x0001;
constexpr word zero_flag = 0x0040;
constexpr word interrupt_enable_flag = 0x0200;

constexpr byte high_byte(word w) { return byte(w >> 8); }
constexpr byte low_byte(word w) { return byte(w & 0xFF); }
constexpr word make_word(byte high, byte low) { return word((high << 8) | low); }

// INT n: the routine at vector n runs with `r` as its registers and interrupts disabled; on
// return `r` holds what it left there and the interrupt flag is as it was before.
void raise_interrupt(byte n, regs& r);

void disable_interrupts(); // CLI
void enable_interrupts();  // STI: an interrupt that is waiting is taken at once

far_ptr get_vector(byte n);
void set_vector(byte n, far_ptr handler);
