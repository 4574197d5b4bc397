// The 32-bit platform's DPMI services, each one INT 31h to whatever host the program runs on.
#include "platform/dpmi.h"
#include "realpc/extender/extender.h"

namespace {

dword high(std::uintptr_t v) { return dword(v) >> 16; }
dword low(std::uintptr_t v) { return dword(v) & 0xFFFF; }

// Takes the registers by value, so whatever the host hands back in them is dropped. It serves the
// services whose whole answer is the carry flag; those that return values pass their own variables
// to dpmi_call.
bool call(dword eax, dword ebx = 0, dword ecx = 0, dword edx = 0, dword esi = 0, dword edi = 0) {
    return dpmi_call(eax, ebx, ecx, edx, esi, edi);
}

} // namespace

word program_code_selector() { return program_code_selector_value; }
word program_data_selector() { return program_data_selector_value; }
dword pm_code_offset(void (*r)()) { return dword(reinterpret_cast<std::uintptr_t>(r)); }

bool dpmi_get_segment_base(word selector, std::uintptr_t& base) {
    dword eax = 0x0006, ebx = selector, ecx = 0, edx = 0, esi = 0, edi = 0;
    if (!dpmi_call(eax, ebx, ecx, edx, esi, edi)) return false;
    // The base comes back in CX:DX, and the masks drop the upper halves of ECX and EDX: CX = 0012h
    // and DX = 3450h give 00123450h.
    base = (ecx & 0xFFFF) << 16 | (edx & 0xFFFF);
    return true;
}

bool dpmi_set_segment_limit(word selector, std::uintptr_t limit) {
    return call(0x0008, selector, high(limit), low(limit));
}

// LSL reads the limit without a call to the host, and gives it in bytes even when the descriptor
// counts pages, so reach_offset can compare it with an offset directly.
std::uintptr_t segment_limit(word selector) {
    dword limit = 0;
    asm("lsll %k1, %0" : "=r"(limit) : "r"(dword(selector)) : "cc");
    return limit;
}

bool dpmi_get_real_mode_vector(byte n, far_ptr& v) {
    dword eax = 0x0200, ebx = n, ecx = 0, edx = 0, esi = 0, edi = 0;
    if (!dpmi_call(eax, ebx, ecx, edx, esi, edi)) return false;
    v = {word(edx), word(ecx)};
    return true;
}

bool dpmi_set_real_mode_vector(byte n, far_ptr v) { return call(0x0201, n, v.segment, v.offset); }

bool dpmi_get_pm_vector(byte n, pm_address& v) {
    dword eax = 0x0204, ebx = n, ecx = 0, edx = 0, esi = 0, edi = 0;
    if (!dpmi_call(eax, ebx, ecx, edx, esi, edi)) return false;
    // A 32-bit program's handler has a 32-bit offset, so EDX is kept whole, where the real-mode
    // vector above takes only DX.
    v = {edx, word(ecx)};
    return true;
}

bool dpmi_set_pm_vector(byte n, pm_address v) { return call(0x0205, n, v.selector, v.offset); }

bool dpmi_simulate_real_mode_interrupt(byte n, dpmi_real_mode_call& r) {
    // The host finds the register structure at ES:EDI and writes the registers back into it. ES is
    // the program's data selector, so the plain address of r will do.
    return call(0x0300, n, 0, 0, 0, dword(reinterpret_cast<std::uintptr_t>(&r)));
}

bool dpmi_call_real_mode_iret(dpmi_real_mode_call& r, word stack_words) {
    // The procedure's address comes from CS:IP in r, not from a vector as with 0300h.
    return call(0x0302, 0, stack_words, 0, 0, dword(reinterpret_cast<std::uintptr_t>(&r)));
}

// DS:ESI names the procedure, so DS is the procedure's selector for the call.
bool dpmi_allocate_real_mode_callback(pm_address procedure, dpmi_real_mode_call* r,
                                      far_ptr& callback) {
    bool carry;
    dword ecx = 0, edx = 0;
    // POP leaves the flags alone, so the carry of INT 31h is still there to be read after DS is
    // restored. The host fills the structure at ES:EDI at each later callback, so r must last as
    // long as the callback does.
    asm volatile("pushl %%ds\n\t"
                 "movw %w[selector], %%ds\n\t"
                 "int $0x31\n\t"
                 "popl %%ds"
                 : "=@ccc"(carry), "=c"(ecx), "=d"(edx)
                 : "a"(0x0303), "S"(procedure.offset), "D"(r), [selector] "r"(procedure.selector)
                 : "memory");
    if (carry) return false;
    callback = {word(edx), word(ecx)};
    return true;
}

bool dpmi_free_real_mode_callback(far_ptr callback) {
    return call(0x0304, 0, callback.segment, callback.offset);
}

// Takes a linear address, not a program's offset: callers add the program's base first, as
// linear_address does.
bool dpmi_lock_linear_region(std::uintptr_t linear, std::uintptr_t size) {
    return call(0x0600, high(linear), low(linear), 0, high(size), low(size));
}

byte dpmi_get_and_disable_virtual_interrupts() {
    dword eax = 0x0900, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0;
    dpmi_call(eax, ebx, ecx, edx, esi, edi);
    // AL holds the state before the call, 1 for enabled, so a caller can put back what it found;
    // the cast drops the function number still in AH.
    return byte(eax);
}

byte dpmi_get_and_enable_virtual_interrupts() {
    dword eax = 0x0901, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0;
    dpmi_call(eax, ebx, ecx, edx, esi, edi);
    return byte(eax);
}
