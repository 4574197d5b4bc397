/*
 * Holds the interrupt flag and a pointer to the register image that service routines work on.
 * Raising an interrupt swaps in the caller's registers, clears the flag, calls through the vector
 * table and then puts both back, so calls can nest.
 */
#include "pc/cpu.h"
#include "pc/code.h"
#include "pc/interrupts.h"
#include "pc/memory.h"

namespace {

bool interrupt_flag = true;
regs idle_image;
regs* service_image = &idle_image;

} // namespace

// INT n pushes the flags, clears the interrupt flag and calls through vector n.
void raise_interrupt(byte n, regs& r) {
    interrupt_point();
    regs* outer = swap_service_regs(&r);
    // call_interrupt_routine restores the flag too, but only to the cleared state it finds, so the
    // caller's value is kept here.
    bool saved_flag = interrupt_flag;
    interrupt_flag = false;
    call_interrupt_routine(get_vector(n));
    interrupt_flag = saved_flag;
    swap_service_regs(outer);
}

void disable_interrupts() {
    interrupt_point();
    interrupt_flag = false;
}

void enable_interrupts() {
    interrupt_flag = true;
    interrupt_point();
}

bool interrupts_enabled() { return interrupt_flag; }
void set_interrupt_flag(bool enabled) { interrupt_flag = enabled; }

regs& service_regs() { return *service_image; }

regs* swap_service_regs(regs* image) {
    regs* previous = service_image;
    service_image = image;
    return previous;
}

// Each vector takes four bytes from 0000:0000 on: vector 21h is at 0084h.
far_ptr get_vector(byte n) { return peek_far(0, word(n * 4)); }
void set_vector(byte n, far_ptr handler) { poke_far(0, word(n * 4), handler); }

void cpu_reset() {
    interrupt_flag = true;
    idle_image = {};
    service_image = &idle_image;
}
