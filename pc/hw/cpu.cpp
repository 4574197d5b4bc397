#include "pc/hw/cpu.h"
#include "pc/hw/address_space.h"
#include "pc/hw/code_registry.h"
#include "pc/stop.h"
#include "pc/watch.h"
#include <cstdio>
#include <string>

namespace {

bool interrupt_flag = true;
regs idle_image;
regs* service_image = &idle_image;
cpu_wiring cpu_board;

std::string describe(far_ptr at) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", at.segment, at.offset);
    return text;
}

std::string describe(pm_address at) {
    char text[24];
    std::snprintf(text, sizeof text, "%04X:%08X", at.selector, at.offset);
    return text;
}

template <class Address> [[noreturn]] void no_code_at(Address at) {
    machine_fault("control passed to " + describe(at) + ", where no code stands");
}

// The routine runs from a copy: it may remove itself from the registry while it runs. Its IRET
// restores the interrupt flag.
template <class Body, class... Arguments> void run_routine(const Body& found, Arguments... args) {
    bool saved_flag = interrupt_flag;
    Body body = found;
    body(args...);
    interrupt_flag = saved_flag;
}

} // namespace

void cpu_reset(const cpu_wiring& wiring) {
    interrupt_flag = true;
    idle_image = {};
    service_image = &idle_image;
    cpu_board = wiring;
}

// INT n pushes the flags, clears the interrupt flag and calls through vector n.
void raise_interrupt(byte n, regs& r) {
    interrupt_point();
    watched_interrupt_enter(n, r);
    regs* outer = swap_service_regs(&r);
    bool saved_flag = interrupt_flag;
    interrupt_flag = false;
    call_interrupt_routine(get_vector(n));
    interrupt_flag = saved_flag;
    swap_service_regs(outer);
    watched_interrupt_leave(n, r);
}

// PUSHF then CALL FAR; the routine's IRET pops the flags, and with them the interrupt flag.
void call_interrupt_routine(far_ptr at) {
    const code_body* found = find_code(at);
    if (!found) no_code_at(at);
    run_routine(*found);
}

// A routine placed singly stands in front of a table's stub at the same address.
void call_pm_interrupt_routine(pm_address at) {
    if (const code_body* single = find_pm_code(at)) return run_routine(*single);
    dword index = 0;
    const indexed_code_body* table = find_pm_code_in_table(at, index);
    if (!table) no_code_at(at);
    run_routine(*table, index);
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

void interrupt_point() {
    if (cpu_board.interrupt_line) cpu_board.interrupt_line();
}

void halt_until_interrupt() {
    if (cpu_board.halt) cpu_board.halt();
}

regs& service_regs() { return *service_image; }

regs* swap_service_regs(regs* image) {
    regs* previous = service_image;
    service_image = image;
    return previous;
}

far_ptr get_vector(byte n) { return peek_far(0, word(n * 4)); }
void set_vector(byte n, far_ptr handler) { poke_far(0, word(n * 4), handler); }
