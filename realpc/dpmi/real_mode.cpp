// Real-mode code called from protected mode (0300h-0302h, and the host's own DOS and XMS
// calls), and real-mode callbacks into the client's protected-mode code (0303h, 0304h).
//
// The client's 50-byte structure is copied to the host before the call and back after it, so
// the real-mode code runs on the host's copy whatever memory the client's lies in.
#include "realpc/dpmi/host.h"

namespace {

constexpr byte dos_interrupt = 0x21;

struct callback {
    bool in_use;
    pm_address procedure;
    word structure_selector;
    dword structure_offset;
    word stack_selector; // the client's view of the real-mode stack at the call
};
callback callbacks[CALLBACK_SLOTS];
bool too_deep = false; // calls into real mode nested as deep as they go: the client is ended

dpmi_real_mode_call* client_structure(word selector, dword offset) {
    return static_cast<dpmi_real_mode_call*>(
        client_bytes(selector, offset, sizeof(dpmi_real_mode_call)));
}

// The words the client pushed before INT 31h: at its SS:ESP.
const word* client_stack_words(const client_frame& f, word count) {
    if (count == 0) return nullptr;
    dword offset = selector_is_32_bit(word(f.ss)) ? f.esp : f.esp & 0xFFFF;
    return static_cast<const word*>(client_bytes(word(f.ss), offset, 2 * dword(count)));
}

bool call_for_client(client_frame& f) {
    word function = word(f.eax);
    dpmi_real_mode_call* c = client_structure(word(f.es), f.edi);
    word copy = word(f.ecx);
    const word* words = client_stack_words(f, copy);
    if (c == nullptr || copy > RM_COPY_WORDS || (copy != 0 && words == nullptr))
        return fail(f, error_invalid_value);
    dpmi_real_mode_call r = *c;
    if (function == 0x0300) {
        far_ptr vector = *at_linear<far_ptr>(dword(byte(f.ebx)) * 4);
        real_mode_call(r, vector, RM_KIND_IRET, copy, words);
    } else {
        byte kind = function == 0x0301 ? RM_KIND_FAR_CALL : RM_KIND_IRET;
        real_mode_call(r, {r.ip, r.cs}, kind, copy, words);
    }
    // The real-mode stack and the address called stay as the client gave them. The structure
    // is looked up again: the call may have changed the client's descriptors.
    c = client_structure(word(f.es), f.edi);
    if (c == nullptr) return fail(f, error_invalid_value);
    r.ss = c->ss;
    r.sp = c->sp;
    r.cs = c->cs;
    r.ip = c->ip;
    *c = r;
    return true;
}

// 0303h: DS:(E)SI the procedure, ES:(E)DI the structure; CX:DX the real-mode address back.
bool allocate_callback(client_frame& f) {
    int slot = 0;
    while (slot < CALLBACK_SLOTS && callbacks[slot].in_use) ++slot;
    if (slot == CALLBACK_SLOTS) return fail(f, error_callback_unavailable);
    if (!client_code_selector(word(f.ds))) return fail(f, error_invalid_selector);
    if (client_structure(word(f.es), f.edi) == nullptr) return fail(f, error_invalid_value);
    word stack_selector = make_client_selector(0, 0xFFFF, false);
    if (stack_selector == 0) return fail(f, error_descriptor_unavailable);
    callbacks[slot] = {true, {f.esi, word(f.ds)}, word(f.es), f.edi, stack_selector};
    word offset = word(host_offset(callback_stubs) + dword(slot) * CALLBACK_STUB_BYTES);
    f.ecx = (f.ecx & 0xFFFF0000u) | host_segment;
    f.edx = (f.edx & 0xFFFF0000u) | offset;
    return true;
}

bool free_callback(client_frame& f) {
    word segment = word(f.ecx), offset = word(f.edx);
    dword first = host_offset(callback_stubs);
    dword slot = (offset - first) / CALLBACK_STUB_BYTES;
    if (segment != host_segment || offset < first || (offset - first) % CALLBACK_STUB_BYTES != 0 ||
        slot >= CALLBACK_SLOTS || !callbacks[slot].in_use)
        return fail(f, error_invalid_callback);
    free_client_selectors(callbacks[slot].stack_selector, 1);
    callbacks[slot] = {};
    return true;
}

// A callback freed, or its structure gone, meanwhile: back to the far call's caller.
void return_to_far_caller() {
    far_ptr* caller = at_linear<far_ptr>((dword(rm_regs.ss) << 4) + rm_regs.sp);
    rm_regs.ip = caller->offset;
    rm_regs.cs = caller->segment;
    rm_regs.sp = word(rm_regs.sp + 4);
}

} // namespace

void real_mode_call(dpmi_real_mode_call& r, far_ptr target, byte kind, word copy,
                    const word* words) {
    // The last place for a return is kept for the calls that report it and end the client.
    if (rm_depth >= RM_MAX_DEPTH - 1 && !too_deep) {
        too_deep = true;
        end_client(255, "DPMI host: calls into real mode nested too deep");
    }
    rm_regs = r;
    rm_target = target;
    rm_kind = kind;
    rm_copy_count = copy;
    for (word i = 0; i < copy; ++i) rm_copy_words[i] = words[i];
    host_real_mode_call();
    r = rm_regs;
}

void real_mode_interrupt(dpmi_real_mode_call& r, byte n) {
    real_mode_call(r, *at_linear<far_ptr>(dword(n) * 4), RM_KIND_IRET);
}

bool host_dos_call(dpmi_real_mode_call& r) {
    real_mode_interrupt(r, dos_interrupt);
    return (r.flags & carry_bit) == 0;
}

word host_xms_call(dpmi_real_mode_call& r) {
    real_mode_call(r, xms_entry, RM_KIND_FAR_CALL);
    return word(r.eax);
}

bool real_mode_service(client_frame& f) {
    switch (word(f.eax)) {
    case 0x0300:
    case 0x0301:
    case 0x0302: return call_for_client(f);
    case 0x0303: return allocate_callback(f);
    case 0x0304: return free_callback(f);
    default: return false;
    }
}

void real_mode_reset() {
    for (callback& c : callbacks) c = {};
    too_deep = false;
}

// From rm_callback_common: rm_regs holds the real-mode caller's registers. The client's
// procedure sees them in its structure, and the real-mode stack at DS:ESI; it runs at level 3
// and returns with IRET.
extern "C" void host_callback(dword slot) {
    callback& c = callbacks[slot];
    dpmi_real_mode_call* s = client_structure(c.structure_selector, c.structure_offset);
    if (!c.in_use || s == nullptr) return return_to_far_caller();
    *s = rm_regs;
    // The stack selector is the client's, with the real-mode stack segment as its base.
    set_client_selector_base(c.stack_selector, dword(rm_regs.ss) << 4);
    client_frame state{};
    state.ds = c.stack_selector;
    state.esi = rm_regs.sp;
    state.es = c.structure_selector;
    state.edi = c.structure_offset;
    call_client_iret(c.procedure, state);
    s = client_structure(c.structure_selector, c.structure_offset);
    if (s == nullptr) return return_to_far_caller();
    rm_regs = *s;
}
