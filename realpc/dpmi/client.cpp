// The client's life in the host: its start from the mode switch entry, the one dispatcher of
// every entry into the host while it runs, and its end. However the client ends (INT 21h 4Ch,
// 00h or 31h, INT 20h or 27h, in protected mode or in real mode, from inside a handler, by an
// exception or a stack overflow, or its process ended by DOS itself), the host undoes what the
// start and the client did and leaves through DOS's exit, in real mode, as the program's own.
#include "realpc/dpmi/host.h"

namespace {

constexpr dword psp_limit = 0xFF;
constexpr dword psp_terminate_address = 0x0A;
constexpr dword real_mode_segment_limit = 0xFFFF;
constexpr byte video_interrupt = 0x10;
constexpr word text_mode_80x25 = 0x0003;
constexpr word get_video_mode = 0x0F00;
constexpr byte dos_write = 0x40;
constexpr word standard_error = 2;
constexpr dword stack_margin = 512; // below this much host stack left, the client is ended
constexpr byte version_major = 0, version_minor = 90;
constexpr word flags_32_bit_host = 0x0001, flags_real_mode_reflection = 0x0002;
constexpr byte master_pic_base = 0x08, slave_pic_base = 0x70;
constexpr byte dos_keep = 0x31;
constexpr dword flags_the_client_keeps = ~(nested_task_bit | virtual_8086_bit | iopl_3);

bool ending = false;

// The line a host message is built in: with the real-mode data, in the first 64 KiB of the
// host's segment, where DOS can be given it. A line to write as the client ends waits there.
__attribute__((section(".bss.rm"))) char line[96];
bool line_waiting = false;

bool version(client_frame& f) {
    f.eax = (f.eax & 0xFFFF0000u) | word(version_major << 8 | version_minor);
    f.ebx = (f.ebx & 0xFFFF0000u) | (flags_32_bit_host | flags_real_mode_reflection);
    f.ecx = (f.ecx & 0xFFFFFF00u) | 3; // a 386 at least
    f.edx = (f.edx & 0xFFFF0000u) | word(master_pic_base << 8 | slave_pic_base);
    return true;
}

void services(client_frame& f) {
    f.eflags &= ~carry_bit;
    if (descriptor_service(f) || interrupt_service(f) || exception_service(f) ||
        real_mode_service(f) || memory_service(f))
        return;
    if (word(f.eax) == 0x0400 && version(f)) return;
    fail(f, error_unsupported);
}

// INT 31h from the host's own level-3 stubs, which it knows by the address it came from.
void host_stub(client_frame& f) {
    dword from = f.eip - 2; // INT 31h's two bytes
    dword defaults = host_offset(default_handlers);
    if (from == host_offset(ring3_return)) {
        if (!upcall_returned(f))
            end_client(255, "DPMI host: a return into the host with no call under way");
    } else if (from == host_offset(default_exception_handler)) {
        default_exception_reached(f);
    } else if (from >= defaults && from < defaults + 256 * DEFAULT_STUB_BYTES &&
               (from - defaults) % DEFAULT_STUB_BYTES == 0) {
        default_reached(f, byte((from - defaults) / DEFAULT_STUB_BYTES));
    } else {
        services(f);
    }
}

// A segment register that names a descriptor freed or changed meanwhile would fault on the way
// back: the client finds it null, and faults where it uses it.
void clear_stale_selectors(client_frame& f) {
    dword* const registers[] = {&f.ds, &f.es, &f.fs, &f.gs};
    for (dword* s : registers)
        if (!data_register_loadable(word(*s))) *s = 0;
}

// The host goes back to level 3 only: whatever the client's handlers put in a frame, the
// selectors request level 3, and the flags keep I/O privilege 3, no nested task and no
// virtual 8086 mode (which an IRET at level 0 would otherwise take from them).
void back_to_level_3(client_frame& f) {
    f.cs |= CLIENT_PRIVILEGE;
    f.ss |= CLIENT_PRIVILEGE;
    f.eflags = (f.eflags & flags_the_client_keeps) | iopl_3;
}

far_ptr& client_terminate_address() {
    return *at_linear<far_ptr>((dword(client_psp) << 4) + psp_terminate_address);
}

void text_mode() {
    dpmi_real_mode_call r{};
    r.eax = get_video_mode;
    real_mode_interrupt(r, video_interrupt);
    if ((r.eax & 0x7F) == text_mode_80x25) return;
    r = {};
    r.eax = text_mode_80x25;
    real_mode_interrupt(r, video_interrupt);
}

void write_host_line() {
    char* at = line;
    while (*at) ++at;
    at = append_text(at, "\r\n");
    dpmi_real_mode_call r{};
    r.eax = dword(dos_write) << 8;
    r.ebx = standard_error;
    r.ecx = dword(at - line);
    r.edx = word(host_offset(line));
    r.ds = host_segment;
    host_dos_call(r);
}

// XMS's local disable of A20: the client's start enabled it.
void disable_a20() {
    dpmi_real_mode_call r{};
    r.eax = 0x06 << 8;
    host_xms_call(r);
}

// What the client's end undoes, whoever ended it: the host's part, the client's vectors, the
// IRQs its handlers left in service, its memory, A20.
void undo_client(bool dos_memory_too) {
    rm_depth = 0;
    upcalls_reset();
    real_mode_reset(); // the callbacks, free
    end_interrupts_in_service();
    interrupts_restore();
    if (line_waiting) {
        text_mode();
        write_host_line();
    }
    memory_release_all(dos_memory_too);
    disable_a20();
    client_active = 0;
}

} // namespace

char* append_text(char* at, const char* text) {
    while (*text) *at++ = *text++;
    *at = 0;
    return at;
}

char* append_hex(char* at, dword value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        byte d = byte(value >> (4 * i) & 15);
        *at++ = char(d < 10 ? '0' + d : 'A' + d - 10);
    }
    *at = 0;
    return at;
}

void line_with_address(char* out, const char* text, word selector, dword offset) {
    char* at = append_text(out, text);
    at = append_text(at, ", at ");
    at = append_hex(at, selector, 4);
    *at++ = ':';
    append_hex(at, offset, 8);
}

bool fail(client_frame& f, word error) {
    f.eflags |= carry_bit;
    if (error != 0) f.eax = (f.eax & 0xFFFF0000u) | error;
    return true;
}

// The client's selectors, the interrupt table, the hooks, the memory; false (with A20 given
// back) where the host cannot take the client.
extern "C" bool host_client_start() {
    rm_depth = 0; // a client before may have ended inside a call into real mode
    ending = false;
    line_waiting = false;
    descriptors_reset();
    real_mode_reset();
    upcalls_reset();
    exceptions_reset();
    // The task state segment first: every return from real mode loads the task register.
    host_descriptors_make(0);
    dword interrupt_stack = 0;
    if (!memory_reset(interrupt_stack)) {
        disable_a20();
        return false;
    }
    host_descriptors_make(interrupt_stack);
    upcalls_set_stack(interrupt_stack);
    client_active = 1;
    ++clients_served;
    interrupts_reset();
    terminate_before = client_terminate_address();
    client_terminate_address() = {word(host_offset(rm_client_terminated)), host_segment};
    client_cs_selector = make_client_selector(dword(caller_regs.cs) << 4, real_mode_segment_limit,
                                              true);
    client_ds_selector = make_client_selector(dword(caller_regs.ds) << 4, real_mode_segment_limit,
                                              false);
    client_ss_selector = make_client_selector(dword(caller_regs.ss) << 4, real_mode_segment_limit,
                                              false);
    client_psp_selector = make_client_selector(dword(client_psp) << 4, psp_limit, false);
    return true;
}

extern "C" void host_entry(client_frame& f) {
    byte here = 0;
    if (reinterpret_cast<std::uintptr_t>(&here) <
        reinterpret_cast<std::uintptr_t>(host_stack_bottom) + stack_margin)
        end_client(255, "DPMI host: out of stack");
    dword interrupt_stack = 0;
    interrupt_stack_entered(f, interrupt_stack);
    if (f.id == ENTRY_SERVICES && from_client(f) && f.cs == HOST_USER_CODE) host_stub(f);
    else if (f.id == ENTRY_SERVICES) services(f);
    else if (f.id >= ENTRY_EXCEPTION) exception(f, byte(f.id - ENTRY_EXCEPTION));
    else idt_interrupt(f, byte(f.id - ENTRY_INTERRUPT));
    interrupt_stack_left(interrupt_stack);
    if (from_client(f)) {
        clear_stale_selectors(f);
        back_to_level_3(f);
        check_return(f);
    }
    resuming = {f.eip, word(f.cs)};
}

void refuse_to_stay_resident() {
    end_client(255, "DPMI host: a protected-mode program cannot stay resident");
}

void end_client(byte exit_code, const char* text) {
    if (text != nullptr && !line_waiting) {
        append_text(line, text);
        line_waiting = true;
    }
    host_end_client(exit_code);
}

// On the host's stack from its top (host_end_client): DOS's terminate address in the PSP back,
// then out through DOS's exit.
extern "C" void finish_client(byte exit_code) {
    if (ending) { // a fault while ending: the vectors and the PSP back, and out at once
        interrupts_restore();
        client_terminate_address() = terminate_before;
        client_active = 0;
        host_exit_to_dos(exit_code);
    }
    ending = true;
    undo_client(true);
    client_terminate_address() = terminate_before;
    host_exit_to_dos(exit_code);
}

// From the hooks of INT 20h, 21h and 27h: AH the DOS function that ends the process, AL its
// exit code.
extern "C" void host_end_from_real_mode(dword request) {
    if (byte(request >> 8) == dos_keep) refuse_to_stay_resident();
    end_client(byte(request));
}

// DOS ended the client's process itself (from its terminate address in the PSP): DOS has given
// the process's memory back; the host gives back the rest.
extern "C" void host_client_terminated() {
    if (!client_active) return;
    ending = true;
    undo_client(false);
}
