// Interrupts for the client: the interrupt descriptor table, the protected-mode vectors and
// their default handlers, the real-mode vectors of the IRQs hooked while the client runs,
// services 0200h-0205h and the virtual interrupt state (0900h-0902h), and processor exceptions.
//
// A hardware interrupt goes to the client's protected-mode handler where it installed one, in
// protected mode through the IDT, in real mode through the host's hook of the real-mode vector;
// otherwise to the real-mode handler that was there before. A software interrupt without a
// handler of the client's is reflected to real mode with the client's registers.
#include "realpc/dpmi/host.h"

namespace {

struct gate {
    word offset_low;
    word selector;
    byte zero;
    byte type;
    word offset_high;
};
constexpr byte interrupt_gate_32 = 0x8E; // present, privilege 0, interrupts off on entry

gate idt[256];

constexpr byte irq_vectors[16] = {0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
                                  0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77};
constexpr dword irq_stub_bytes = 8;
constexpr byte break_interrupt = 0x23;          // Ctrl-C during a DOS call
constexpr byte critical_error_interrupt = 0x24; // DOS's abort, retry, fail?
constexpr byte dos_interrupt = 0x21;
constexpr byte multiplex_interrupt = 0x2F;
constexpr byte dos_exit = 0x4C;
constexpr word get_cpu_mode = 0x1686;      // AX = 0: protected mode
constexpr dword arithmetic_flags = 0x08D5; // CF PF AF ZF SF OF

bool hooked[256];            // the IRQs' real-mode vectors, routed through the host
far_ptr vectors_before[256]; // those vectors as they were before the client
far_ptr break_before;        // INT 23h and 24h as they were before the client
far_ptr critical_error_before;

far_ptr& real_mode_vector(byte n) { return *at_linear<far_ptr>(dword(n) * 4); }

dword default_handler_offset(byte n) {
    return dword(reinterpret_cast<std::uintptr_t>(default_handlers)) +
           dword(n) * DEFAULT_STUB_BYTES;
}

word rm_offset_of(const void* host_code) {
    return word(reinterpret_cast<std::uintptr_t>(host_code));
}

void hook(byte n, word offset) {
    vectors_before[n] = rm_previous[n] = real_mode_vector(n);
    hooked[n] = true;
    real_mode_vector(n) = {offset, host_segment};
}

bool is_irq_vector(byte n) {
    for (byte v : irq_vectors)
        if (v == n) return true;
    return false;
}

// The vector a reflected interrupt goes to: the one behind the host's hook, if any.
far_ptr reflection_target(byte n) { return hooked[n] ? rm_previous[n] : real_mode_vector(n); }

void set_low_word(dword& r, word value) { r = (r & 0xFFFF0000u) | value; }

bool is_code_selector(word selector) {
    return selector == HOST_CODE32 || client_selector_in_use(selector);
}

// 0900h-0902h: the client runs at level 0, so its virtual interrupt flag is the processor's,
// as the frame will restore it.
bool virtual_interrupt_state(client_frame& f, word function) {
    byte was = (f.eflags & interrupt_bit) ? 1 : 0;
    f.eax = (f.eax & 0xFFFFFF00u) | was;
    if (function == 0x0900) f.eflags &= ~interrupt_bit;
    if (function == 0x0901) f.eflags |= interrupt_bit;
    return true;
}

void reflect(client_frame& f, byte n) {
    dpmi_real_mode_call r{};
    r.eax = f.eax;
    r.ebx = f.ebx;
    r.ecx = f.ecx;
    r.edx = f.edx;
    r.esi = f.esi;
    r.edi = f.edi;
    r.ebp = f.ebp;
    r.flags = word(f.eflags);
    real_mode_call(r, reflection_target(n), RM_KIND_IRET);
    if (is_irq_vector(n))
        return; // a hardware interrupt changes no register of the code it interrupts
    f.eax = r.eax;
    f.ebx = r.ebx;
    f.ecx = r.ecx;
    f.edx = r.edx;
    f.esi = r.esi;
    f.edi = r.edi;
    f.ebp = r.ebp;
    f.eflags = (f.eflags & ~arithmetic_flags) | (r.flags & arithmetic_flags);
}

} // namespace

extern "C" void rm_ignore_break();
extern "C" void rm_fail_critical_error();

void interrupts_reset() {
    for (int n = 0; n < 256; ++n) {
        dword offset = idt_stub_table[n];
        idt[n] = {word(offset), HOST_CODE32, 0, interrupt_gate_32, word(offset >> 16)};
        pm_vectors[n] = {default_handler_offset(byte(n)), HOST_CODE32, 0};
        hooked[n] = false;
    }
    idt_register.limit = sizeof idt - 1;
    idt_register.base = linear_of(idt);
    for (int i = 0; i < 16; ++i)
        hook(irq_vectors[i], word(rm_offset_of(rm_irq_stubs) + dword(i) * irq_stub_bytes));
    // A Ctrl-C or a critical error in a DOS call made for the client must not end the program
    // in real mode behind the host's back: the first is ignored, the second fails the call.
    break_before = real_mode_vector(break_interrupt);
    critical_error_before = real_mode_vector(critical_error_interrupt);
    real_mode_vector(break_interrupt) = {
        rm_offset_of(reinterpret_cast<const void*>(&rm_ignore_break)), host_segment};
    real_mode_vector(critical_error_interrupt) = {
        rm_offset_of(reinterpret_cast<const void*>(&rm_fail_critical_error)), host_segment};
}

// A real-mode handler the client put behind a hook (0201h) lies in the client's memory, which
// DOS takes back: the vectors go back to what they were before the client.
void interrupts_restore() {
    for (int n = 0; n < 256; ++n)
        if (hooked[n]) {
            real_mode_vector(byte(n)) = vectors_before[n];
            hooked[n] = false;
        }
    real_mode_vector(break_interrupt) = break_before;
    real_mode_vector(critical_error_interrupt) = critical_error_before;
}

bool interrupt_service(client_frame& f) {
    word function = word(f.eax);
    byte n = byte(f.ebx);
    switch (function) {
    case 0x0200: { // real-mode vector BL into CX:DX
        far_ptr v = reflection_target(n);
        set_low_word(f.ecx, v.segment);
        set_low_word(f.edx, v.offset);
        return true;
    }
    case 0x0201: {
        far_ptr v = {word(f.edx), word(f.ecx)};
        if (hooked[n]) rm_previous[n] = v;
        else real_mode_vector(n) = v;
        return true;
    }
    case 0x0204: // protected-mode vector BL into CX:EDX
        set_low_word(f.ecx, pm_vectors[n].selector);
        f.edx = pm_vectors[n].offset;
        return true;
    case 0x0205:
        if (n == ENTRY_SERVICES || !is_code_selector(word(f.ecx))) {
            f.eflags |= carry_bit;
            return true;
        }
        pm_vectors[n] = {f.edx, word(f.ecx), 0};
        return true;
    case 0x0900:
    case 0x0901:
    case 0x0902: return virtual_interrupt_state(f, function);
    default: return false;
    }
}

void default_handler(client_frame& f, byte n) {
    if (n == dos_interrupt && byte(f.eax >> 8) == dos_exit) end_client(byte(f.eax));
    if (n == multiplex_interrupt && word(f.eax) == get_cpu_mode) {
        set_low_word(f.eax, 0);
        return;
    }
    reflect(f, n);
}
