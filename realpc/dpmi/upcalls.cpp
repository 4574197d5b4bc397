// Calls from the host into the client's code: its handlers of hardware interrupts that arrive
// in real mode, its real-mode callbacks' procedures, its exception handlers. Each runs at level 3
// on the interrupt stack, below whatever of it is in use, and returns into the host through the
// level-3 stub ring3_return (stubs.S), with IRET or a far return as its kind of routine does.
//
// The interrupt stack's segment is expand-down with the guard below its limit, so that on a 386
// a push past the stack's end is a stack fault; on a machine that does not enforce the limit,
// the guard takes the push, and the host finds it written after the call.
#include "realpc/dpmi/host.h"

namespace {

constexpr dword guard_bytes = INTERRUPT_STACK_BLOCK - INTERRUPT_STACK_BYTES;
constexpr dword guard_pattern = 0x47554152;
constexpr dword guard_step = 256; // a dword of each 256 bytes checked, the highest first

struct upcall {
    client_frame* state;
    dword stack_top; // the interrupt stack in use from here up, before this call
    upcall* outer;
};
upcall* innermost = nullptr;
dword interrupt_stack_linear = 0;
dword in_use_from = INTERRUPT_STACK_BLOCK; // the interrupt stack's offsets in use lie above

dword* guard() { return at_linear<dword>(interrupt_stack_linear); }

bool guard_written() {
    for (dword at = guard_bytes - 4;; at -= guard_step) {
        if (guard()[at / 4] != guard_pattern) return true;
        if (at < guard_step) return false;
    }
}

} // namespace

void interrupt_stack_overflowed(pm_address at) {
    char text[96];
    line_with_address(text, "DPMI host: a handler overflowed the interrupt stack", at.selector,
                      at.offset);
    end_client(255, text);
}

void upcalls_set_stack(dword linear) {
    interrupt_stack_linear = linear;
    for (dword i = 0; i < guard_bytes / 4; ++i) guard()[i] = guard_pattern;
}

void upcalls_reset() {
    innermost = nullptr;
    in_use_from = INTERRUPT_STACK_BLOCK;
}

void call_client(pm_address procedure, client_frame& state, dword* frame, dword frame_bytes) {
    dword esp = (in_use_from & ~3u) - frame_bytes;
    if (in_use_from < guard_bytes + frame_bytes) interrupt_stack_overflowed(procedure);
    auto* stack = at_linear<dword>(interrupt_stack_linear + esp);
    for (dword i = 0; i < frame_bytes / 4; ++i) stack[i] = frame[i];
    state.cs = procedure.selector | CLIENT_PRIVILEGE;
    state.eip = procedure.offset;
    state.ss = HOST_INTERRUPT_STACK;
    state.esp = esp;
    state.eflags = iopl_3 | 0x0002; // interrupts off, as an interrupt gate leaves them
    check_return(state);
    upcall u = {&state, in_use_from, innermost};
    innermost = &u;
    in_use_from = esp;
    host_upcall(state);
    innermost = u.outer;
    in_use_from = u.stack_top;
    for (dword i = 0; i < frame_bytes / 4; ++i) frame[i] = stack[i];
    if (guard_written()) interrupt_stack_overflowed(procedure);
}

void call_client_iret(pm_address procedure, client_frame& state) {
    dword frame[3] = {host_offset(ring3_return), HOST_USER_CODE, iopl_3};
    call_client(procedure, state, frame, sizeof frame);
}

bool upcall_returned(client_frame& f) {
    if (innermost == nullptr) return false;
    *innermost->state = f;
    host_upcall_resume();
}

// An entry from code running on the interrupt stack: what it uses lies above its ESP, and a
// call of the host's meanwhile starts below.
void interrupt_stack_entered(const client_frame& f, dword& saved) {
    saved = in_use_from;
    if (on_interrupt_stack(f) && f.esp < in_use_from) in_use_from = f.esp;
}

void interrupt_stack_left(dword saved) { in_use_from = saved; }

bool on_interrupt_stack(const client_frame& f) {
    return from_client(f) && (f.ss & ~3) == (HOST_INTERRUPT_STACK & ~3);
}
