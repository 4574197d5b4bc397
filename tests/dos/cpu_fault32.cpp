// The ports of a 32-bit program's CPU-fault test build: IN and OUT, and at the program's fifth
// retrace (counted as the frame-writing build counts them) a general protection fault, by
// loading a selector far past the end of the descriptor table into ES. The DPMI host must end
// the program with one line naming exception 0Dh, the error code (the selector, FFF8h) and the
// address of the faulting instruction, deliberate_fault in the build's map, and restore text
// mode.
#include "gfx32/vgahw.h"
#include "platform/ports.h"
#include "realpc/extender/extender.h"

namespace {

constexpr word fault_at_retrace = 5;
constexpr word selector_past_the_table = 0xFFF8;

bool last_retrace_bit = true;
word retraces = 0;

void fault() {
    asm volatile(".globl deliberate_fault\n"
                 "deliberate_fault:\n\t"
                 "movw %w0, %%es"
                 :
                 : "r"(selector_past_the_table)
                 : "memory");
}

} // namespace

byte port_in(word port) {
    byte value = raw_in(port);
    if (port == input_status_port) {
        bool bit = value & vertical_retrace_bit;
        if (bit && !last_retrace_bit && ++retraces == fault_at_retrace) fault();
        last_retrace_bit = bit;
    }
    return value;
}

void port_out(word port, byte value) { raw_out(port, value); }
