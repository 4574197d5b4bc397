// Interrupts for the client: the interrupt descriptor table, the protected-mode vectors and
// their default handlers, the real-mode vectors the host hooks while the client runs, services
// 0200h-0205h and the virtual interrupt state (0900h-0902h).
//
// A hardware interrupt goes to the client's protected-mode handler where it installed one, in
// protected mode through the IDT, in real mode through the host's hook of the real-mode vector;
// otherwise to the real-mode handler that was there before. A software interrupt without a
// handler of the client's is reflected to real mode with the client's registers. The client's
// process ending in real mode (INT 20h, 21h, 27h) comes to the host through its hooks too.
#include "realpc/dpmi/host.h"

namespace {

struct gate {
    word offset_low;
    word selector;
    byte zero;
    byte type;
    word offset_high;
};
// Present, a 32-bit interrupt gate (interrupts off on entry), and the most privileged level
// that may not use it through INT n, INT 3 or INTO: a gate of DPL 0 makes the client's INT n a
// general protection fault, while exceptions and hardware interrupts pass any gate.
constexpr byte gate_for_level_0 = 0x8E;
constexpr byte gate_for_level_3 = 0xEE;

gate idt[256];

constexpr byte irq_vectors[16] = {0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
                                  0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77};
constexpr dword irq_stub_bytes = 8;
constexpr byte exception_vectors = 0x20; // 00h-1Fh: the processor's
constexpr byte non_maskable_interrupt = 0x02;
constexpr byte break_interrupt = 0x23;          // Ctrl-C during a DOS call
constexpr byte critical_error_interrupt = 0x24; // DOS's abort, retry, fail?
constexpr byte dos_interrupt = 0x21;
constexpr byte end_interrupt = 0x20;
constexpr byte keep_interrupt = 0x27;
constexpr byte multiplex_interrupt = 0x2F;
constexpr byte dos_exit = 0x4C, dos_end = 0x00, dos_keep = 0x31;
constexpr word get_cpu_mode = 0x1686;      // AX = 0: protected mode
constexpr dword arithmetic_flags = 0x08D5; // CF PF AF ZF SF OF
constexpr word pic_command_port = 0x20, pic_data_port = 0x21;
constexpr word slave_command_port = 0xA0, slave_data_port = 0xA1;
constexpr byte pic_read_isr = 0x0B, pic_read_irr = 0x0A, pic_end_of_interrupt = 0x20;

bool hooked[256];            // routed through the host while the client runs
far_ptr vectors_before[256]; // the whole vector table as it was before the client
byte master_mask_before, slave_mask_before;

far_ptr& real_mode_vector(byte n) { return *at_linear<far_ptr>(dword(n) * 4); }

dword default_handler_offset(byte n) {
    return host_offset(default_handlers) + dword(n) * DEFAULT_STUB_BYTES;
}

word rm_offset_of(const void* host_code) { return word(host_offset(host_code)); }

byte in_port(word port) {
    byte v;
    asm volatile("inb %w1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

void out_port(word port, byte v) { asm volatile("outb %0, %w1" : : "a"(v), "Nd"(port)); }

void hook(byte n, const void* stub) {
    rm_previous[n] = real_mode_vector(n);
    hooked[n] = true;
    real_mode_vector(n) = {rm_offset_of(stub), host_segment};
}

bool is_irq_vector(byte n) {
    for (byte v : irq_vectors)
        if (v == n) return true;
    return false;
}

// The vector a reflected interrupt goes to: the one behind the host's hook, if any.
far_ptr reflection_target(byte n) { return hooked[n] ? rm_previous[n] : real_mode_vector(n); }

void set_low_word(dword& r, word value) { r = (r & 0xFFFF0000u) | value; }

bool is_default(const pm_vector& v, byte n) {
    return v.selector == HOST_USER_CODE && v.offset == default_handler_offset(n);
}

// A protected-mode handler's address: the client's code, or one of the host's default handlers
// (given back by 0204h, to be put back).
bool handler_acceptable(word selector, dword offset) {
    if (selector == HOST_USER_CODE)
        return offset >= default_handler_offset(0) && offset <= default_handler_offset(255) &&
               (offset - default_handler_offset(0)) % DEFAULT_STUB_BYTES == 0;
    return client_code_selector(selector);
}

// 0900h-0902h: with IOPL 3 the client's virtual interrupt flag is the processor's, as the frame
// will restore it.
bool virtual_interrupt_state(client_frame& f, word function) {
    byte was = (f.eflags & interrupt_bit) ? 1 : 0;
    f.eax = (f.eax & 0xFFFFFF00u) | was;
    if (function == 0x0900) f.eflags &= ~interrupt_bit;
    if (function == 0x0901) f.eflags |= interrupt_bit;
    return true;
}

void reflect(client_frame& f, byte n, bool hardware) {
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
    if (hardware) return; // a hardware interrupt changes no register of the code it interrupts
    f.eax = r.eax;
    f.ebx = r.ebx;
    f.ecx = r.ecx;
    f.edx = r.edx;
    f.esi = r.esi;
    f.edi = r.edi;
    f.ebp = r.ebp;
    f.eflags = (f.eflags & ~arithmetic_flags) | (r.flags & arithmetic_flags);
}

// To the client's handler, at its level, as the processor would go through a gate of the same
// level: an IRET frame on the stack in use, interrupts and the trap flag off. A push that leaves
// the stack segment is the stack fault it would be.
void deliver(client_frame& f, const pm_vector& handler) {
    dword esp = 0;
    if (!client_push(word(f.ss), f.esp, 12, esp)) {
        f.error_code = 0;
        return exception(f, 0x0C);
    }
    dword offset = selector_is_32_bit(word(f.ss)) ? esp : esp & 0xFFFF;
    auto* frame = static_cast<dword*>(client_bytes(word(f.ss), offset, 12));
    frame[0] = f.eip;
    frame[1] = f.cs;
    frame[2] = f.eflags;
    f.esp = esp;
    f.cs = handler.selector;
    f.eip = handler.offset;
    f.eflags &= ~(interrupt_bit | trap_bit | nested_task_bit);
}

} // namespace

extern "C" void rm_ignore_break();
extern "C" void rm_fail_critical_error();

// The IDT, the default handlers, the hooks; the vector table and the PIC's masks as they are
// now, for interrupts_restore.
void interrupts_reset() {
    for (int n = 0; n < 256; ++n) vectors_before[n] = real_mode_vector(byte(n));
    master_mask_before = in_port(pic_data_port);
    slave_mask_before = in_port(slave_data_port);
    for (int n = 0; n < 256; ++n) {
        dword offset = idt_stub_table[n];
        bool hardware_too = n < exception_vectors || is_irq_vector(byte(n));
        idt[n] = {word(offset), HOST_CODE32, 0, hardware_too ? gate_for_level_0 : gate_for_level_3,
                  word(offset >> 16)};
        pm_vectors[n] = {default_handler_offset(byte(n)), HOST_USER_CODE, 0};
        hooked[n] = false;
    }
    idt_register.limit = sizeof idt - 1;
    idt_register.base = linear_of(idt);
    for (int i = 0; i < 16; ++i) hook(irq_vectors[i], rm_irq_stubs + i * irq_stub_bytes);
    hook(dos_interrupt, rm_dos_hook);
    hook(end_interrupt, rm_end_interrupt_hook);
    hook(keep_interrupt, rm_keep_interrupt_hook);
    // A Ctrl-C or a critical error in a DOS call made for the client must not end the program
    // in real mode behind the host's back: the first is ignored, the second fails the call.
    real_mode_vector(break_interrupt) = {
        rm_offset_of(reinterpret_cast<const void*>(&rm_ignore_break)), host_segment};
    real_mode_vector(critical_error_interrupt) = {
        rm_offset_of(reinterpret_cast<const void*>(&rm_fail_critical_error)), host_segment};
}

// Whatever the client or the host changed in the vector table goes back as it was: handlers of
// the client's in real mode lie in its memory, which DOS takes back, and the host's hooks go.
void interrupts_restore() {
    for (int n = 0; n < 256; ++n) {
        if (!(real_mode_vector(byte(n)) == vectors_before[n]))
            real_mode_vector(byte(n)) = vectors_before[n];
        hooked[n] = false;
    }
    out_port(pic_data_port, master_mask_before);
    out_port(slave_data_port, slave_mask_before);
}

// An IRQ left in service at the PIC by a handler that never finished (or never sent its EOI)
// keeps it and every IRQ of lower priority from DOS after the program: end them.
void end_interrupts_in_service() {
    const word commands[] = {slave_command_port, pic_command_port};
    for (word command : commands)
        for (int i = 0; i < 8; ++i) {
            out_port(command, pic_read_isr);
            byte in_service = in_port(command);
            out_port(command, pic_read_irr);
            if (in_service == 0) break;
            out_port(command, pic_end_of_interrupt);
        }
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
        if (n == ENTRY_SERVICES) return fail(f, error_invalid_value);
        if (!handler_acceptable(word(f.ecx), f.edx)) return fail(f, error_invalid_selector);
        pm_vectors[n] = {f.edx, word(f.ecx), 0};
        return true;
    case 0x0900:
    case 0x0901:
    case 0x0902: return virtual_interrupt_state(f, function);
    default: return false;
    }
}

// Through the IDT, a vector the hardware raises (the IRQs', the NMI's) is the hardware's: the
// client's INT n there comes as a general protection fault (exceptions.cpp).
void idt_interrupt(client_frame& f, byte n) {
    interrupt(f, n, is_irq_vector(n) || n == non_maskable_interrupt);
}

void interrupt(client_frame& f, byte n, bool hardware) {
    const pm_vector& v = pm_vectors[n];
    if (is_default(v, n) || !from_client(f)) return default_handler(f, n, hardware);
    deliver(f, v);
}

void default_handler(client_frame& f, byte n, bool hardware) {
    byte function = byte(f.eax >> 8);
    if (!hardware && n == dos_interrupt) {
        if (function == dos_exit) end_client(byte(f.eax));
        if (function == dos_end) end_client(0);
        if (function == dos_keep) refuse_to_stay_resident();
    }
    if (!hardware && n == end_interrupt) end_client(0);
    if (!hardware && n == keep_interrupt) refuse_to_stay_resident();
    if (n == multiplex_interrupt && word(f.eax) == get_cpu_mode) {
        set_low_word(f.eax, 0);
        return;
    }
    reflect(f, n, hardware);
}

// The client's handler went on to the host's default through its level-3 stub: the interrupt's
// IRET frame is on the client's stack, where the stub's IRET will take it, flags and all.
void default_reached(client_frame& f, byte n) {
    bool hardware = is_irq_vector(n);
    default_handler(f, n, hardware);
    if (hardware) return;
    dword offset = selector_is_32_bit(word(f.ss)) ? f.esp + 8 : (f.esp + 8) & 0xFFFF;
    if (auto* flags = static_cast<dword*>(client_bytes(word(f.ss), offset, 4)))
        *flags = (*flags & ~arithmetic_flags) | (f.eflags & arithmetic_flags);
}

// From real mode: the client's handler of the IRQ at `vector` (the hook in switch.S only comes
// here for one), at level 3 on the interrupt stack, returning with IRET.
extern "C" void host_real_mode_irq(dword vector) {
    const pm_vector& v = pm_vectors[vector];
    client_frame state{};
    call_client_iret({v.offset, v.selector}, state);
}
