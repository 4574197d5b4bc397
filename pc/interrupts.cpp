// The PIC (port 20h) as far as IRQ 1 goes, and the delivery of interrupt 9 at interrupt points.
#include "pc/interrupts.h"
#include "pc/code.h"
#include "pc/cpu.h"
#include "pc/dpmi.h"
#include "pc/keyboard_controller.h"
#include "pc/machine.h"
#include "pc/ports.h"

namespace {

constexpr word port_pic_command = 0x20;
constexpr byte end_of_interrupt = 0x20;
constexpr byte keyboard_interrupt = 9;

bool irq1_requested = false;
bool irq1_serviced = false;
int handler_depth = 0;
std::uint64_t points_passed = 0;

// An end of interrupt that comes after the handler has returned lets the keyboard go on at once.
void write_pic_command(word, byte value) {
    if (value != end_of_interrupt) return;
    irq1_serviced = false;
    if (handler_depth == 0) keyboard_interrupt_returned();
}

// The processor takes the interrupt: the PIC marks it in service, the interrupt flag is cleared
// for the handler and restored by its IRET.
void deliver_keyboard_interrupt() {
    irq1_requested = false;
    irq1_serviced = true;
    bool saved_flag = interrupts_enabled();
    set_interrupt_flag(false);
    ++handler_depth;
    if (current_settings().mode == cpu_mode::protected_mode)
        dpmi_deliver_interrupt(keyboard_interrupt);
    else
        call_interrupt_routine(get_vector(keyboard_interrupt));
    --handler_depth;
    set_interrupt_flag(saved_flag);
    if (handler_depth == 0) keyboard_interrupt_returned();
}

} // namespace

void interrupt_point() {
    ++points_passed;
    while (irq1_requested && !irq1_serviced && interrupts_enabled()) deliver_keyboard_interrupt();
}

std::uint64_t interrupt_points_passed() { return points_passed; }

void pic_request_irq1() { irq1_requested = true; }
bool pic_irq1_pending() { return irq1_requested; }
bool pic_irq1_in_service() { return irq1_serviced; }

void interrupts_reset() {
    irq1_requested = false;
    irq1_serviced = false;
    handler_depth = 0;
    points_passed = 0;
    claim_port(port_pic_command, nullptr, write_pic_command);
}
