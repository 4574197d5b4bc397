// The DOS extender's chained interrupt hook.
#include "pc/dpmi/extender.h"
#include "pc/hw/code_registry.h"
#include "pc/hw/cpu.h"
#include "pc/dpmi/dpmi_host.h"
#include <deque>

namespace {

constexpr std::uintptr_t wrapper_size = 64;
constexpr std::uintptr_t wrapper_stack_size = 4096;

// One wrapper per hook, with the stack it switches to; they stay until the program ends.
struct wrapper {
    pm_address handler;
    pm_address previous;
    bool stack_in_use;
    byte stack[wrapper_stack_size];
};

std::deque<wrapper> wrappers;
dword next_wrapper_offset = 0x8000;
bool refuse_hook = false;

// Saves the registers, loads the program's data selector, switches to the wrapper's stack and
// calls the handler; then switches back and jumps on to the previous handler. An interrupt
// that comes while the stack is in use cannot run the handler on it again, so it goes straight on.
void run_wrapper(wrapper& w) {
    if (!w.stack_in_use) {
        w.stack_in_use = true;
        call_pm_interrupt_routine(w.handler);
        w.stack_in_use = false;
    }
    call_pm_interrupt_routine(w.previous);
}

} // namespace

int extender_chain_pm_interrupt(byte n, const vector_record& handler) {
    if (refuse_hook) return -1;
    wrapper& w = wrappers.emplace_back();
    w.handler = {handler.pm_offset, handler.pm_selector};
    w.stack_in_use = false;
    pm_address at = {next_wrapper_offset, host_code_selector};
    next_wrapper_offset += dword(wrapper_size);
    if (!dpmi_lock_linear_region(std::uintptr_t(at.offset), wrapper_size) ||
        !dpmi_lock_linear_region(reinterpret_cast<std::uintptr_t>(w.stack), wrapper_stack_size) ||
        !dpmi_get_pm_vector(n, w.previous)) {
        wrappers.pop_back();
        return -1;
    }
    place_pm_code(at, [&w] { run_wrapper(w); });
    dpmi_set_pm_vector(n, at);
    return 0;
}

void extender_reset(bool refuse_interrupt_hook) {
    refuse_hook = refuse_interrupt_hook;
    wrappers.clear();
    next_wrapper_offset = 0x8000;
}
