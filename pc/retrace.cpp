#include "pc/retrace.h"
#include "host/host.h"
#include "pc/interrupts.h"
#include "pc/keyboard_controller.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include <vector>

namespace {

std::uint64_t last_shown = 0;
std::vector<byte> due_keys;

} // namespace

// The key bytes are serviced before the status read that first sees the retrace returns,
// provided interrupts are enabled; otherwise they wait for the next interrupt point that allows.
void retrace_begin(std::uint64_t n) {
    last_shown = n;
    host_show_frame(n, vga_memory(), vga_dac(), vga_mode());
    due_keys.clear();
    host_collect_keys(n, due_keys);
    for (byte b : due_keys) keyboard_send(b);
    interrupt_point();
    unsigned limit = current_settings().stop_after_retraces;
    if (limit != 0 && n >= limit)
        machine_stop(stop_status_retrace_limit,
                     "vgakit: stopped after " + std::to_string(n) + " retraces (VGAKIT_FRAMES)");
}

std::uint64_t retraces_shown() { return last_shown; }
void retrace_reset() { last_shown = 0; }
