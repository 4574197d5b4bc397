#include "pc/hw/pic.h"
#include "pc/hw/cpu.h"
#include "pc/hw/io_bus.h"
#include "pc/pc_facts.h"

namespace {

constexpr byte keyboard_interrupt = 9;

bool irq1_requested = false;
bool irq1_serviced = false;
int handler_depth = 0;
pic_wiring pic_board;

// An end of interrupt that comes after the handler has returned lets the keyboard go on at once.
void write_p20(word, byte value) {
    if (value != pic_end_of_interrupt) return;
    irq1_serviced = false;
    if (handler_depth == 0 && pic_board.irq1_done) pic_board.irq1_done();
}

// The processor takes the interrupt: the PIC marks it in service, the interrupt flag is cleared
// for the handler and restored by its IRET.
void deliver_keyboard_interrupt() {
    irq1_requested = false;
    irq1_serviced = true;
    bool saved_flag = interrupts_enabled();
    set_interrupt_flag(false);
    ++handler_depth;
    pic_board.deliver(keyboard_interrupt);
    --handler_depth;
    set_interrupt_flag(saved_flag);
    if (handler_depth == 0 && pic_board.irq1_done) pic_board.irq1_done();
}

} // namespace

void pic_reset(const pic_wiring& wiring) {
    irq1_requested = false;
    irq1_serviced = false;
    handler_depth = 0;
    pic_board = wiring;
    claim_port(pic_command_port, nullptr, write_p20);
}

void pic_take_pending() {
    while (irq1_requested && !irq1_serviced && interrupts_enabled() && pic_board.deliver)
        deliver_keyboard_interrupt();
}

void pic_request_irq1() { irq1_requested = true; }
bool pic_irq1_pending() { return irq1_requested; }
bool pic_irq1_in_service() { return irq1_serviced; }
