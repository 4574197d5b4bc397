// The DOS extender's chained interrupt hook: one of a few wrappers (hook.S), with a stack of its
// own, put in front of the protected-mode handler of an interrupt.
#include "platform/extender.h"
#include "platform/dpmi.h"
#include "realpc/extender/extender.h"

namespace {

constexpr int hook_slots = 4;
constexpr dword wrapper_bytes = 16;
constexpr dword wrapper_stack_bytes = 4096;

// As hook.S lays it out.
struct hook_record {
    dword handler;
    dword previous_offset;
    dword previous_selector;
    dword busy;
    dword saved_esp;
    word saved_ss;
    word unused;
    dword stack_top;
    dword pad;
};
static_assert(sizeof(hook_record) == 32);

alignas(16) byte wrapper_stacks[hook_slots][wrapper_stack_bytes];
int hooks_made = 0;

} // namespace

extern "C" hook_record hook_records[hook_slots];
extern "C" const byte hook_wrappers[];

int extender_chain_pm_interrupt(byte n, const vector_record& handler) {
    if (hooks_made == hook_slots || handler.pm_selector != program_code_selector()) return -1;
    int i = hooks_made;
    const byte* wrapper = hook_wrappers + i * wrapper_bytes;
    pm_address previous{};
    if (!dpmi_lock_linear_region(linear_address(wrapper), wrapper_bytes) ||
        !dpmi_lock_linear_region(linear_address(wrapper_stacks[i]), wrapper_stack_bytes) ||
        !dpmi_get_pm_vector(n, previous))
        return -1;
    hook_record& r = hook_records[i];
    r.handler = handler.pm_offset;
    r.previous_offset = previous.offset;
    r.previous_selector = previous.selector;
    r.busy = 0;
    r.stack_top = dword(reinterpret_cast<std::uintptr_t>(wrapper_stacks[i] + wrapper_stack_bytes));
    if (!dpmi_set_pm_vector(
            n, {dword(reinterpret_cast<std::uintptr_t>(wrapper)), program_code_selector()}))
        return -1;
    ++hooks_made;
    return 0;
}
