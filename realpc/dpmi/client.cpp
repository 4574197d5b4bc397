// The client's life in the host: its start from the mode switch entry, the entries into the
// host while it runs (INT 31h, the default handlers, exceptions), and its end, by INT 21h 4Ch or
// by an exception. Ending it undoes what the start did and leaves through DOS's exit, in real
// mode, as the program's own.
#include "realpc/dpmi/host.h"

namespace {

constexpr dword psp_limit = 0xFF;
constexpr dword real_mode_segment_limit = 0xFFFF;
constexpr byte video_interrupt = 0x10;
constexpr word text_mode_80x25 = 0x0003;
constexpr byte dos_write = 0x40;
constexpr word standard_error = 2;
constexpr word pic_command_port = 0x20;
constexpr word pic_slave_command_port = 0xA0;
constexpr byte pic_read_isr = 0x0B;
constexpr byte pic_read_irr = 0x0A;
constexpr byte pic_end_of_interrupt = 0x20;
constexpr dword stack_margin = 512; // below this much host stack left, the client is ended
constexpr byte version_major = 0, version_minor = 90;
constexpr word flags_32_bit_host = 0x0001, flags_real_mode_reflection = 0x0002;
constexpr byte master_pic_base = 0x08, slave_pic_base = 0x70;

bool ending = false;

// The line a host message is built in: with the real-mode data, in the first 64 KiB of the
// host's segment, where DOS can be given it.
__attribute__((section(".bss.rm"))) char line[96];

char* append(char* at, const char* text) {
    while (*text) *at++ = *text++;
    return at;
}

char* hex(char* at, dword value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        byte d = byte(value >> (4 * i) & 15);
        *at++ = char(d < 10 ? '0' + d : 'A' + d - 10);
    }
    return at;
}

const char* exception_name(byte n) {
    static const char* const names[] = {"divide error",
                                        "debug",
                                        "non-maskable interrupt",
                                        "breakpoint",
                                        "overflow",
                                        "bound range",
                                        "invalid opcode",
                                        "no coprocessor",
                                        "double fault",
                                        "coprocessor segment overrun",
                                        "invalid TSS",
                                        "segment not present",
                                        "stack fault",
                                        "general protection fault",
                                        "page fault",
                                        "reserved"};
    return n < 16 ? names[n] : "reserved";
}

byte in_port(word port) {
    byte v;
    asm volatile("inb %w1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

void out_port(word port, byte v) { asm volatile("outb %0, %w1" : : "a"(v), "Nd"(port)); }

// An exception inside a hardware interrupt's handler leaves that IRQ in service at the PIC,
// which would keep it and every lower one from DOS after the program: end them.
void end_interrupts_in_service() {
    const word commands[] = {pic_slave_command_port, pic_command_port};
    for (word command : commands)
        for (int i = 0; i < 8; ++i) {
            out_port(command, pic_read_isr);
            byte in_service = in_port(command);
            out_port(command, pic_read_irr);
            if (in_service == 0) break;
            out_port(command, pic_end_of_interrupt);
        }
}

bool version(client_frame& f) {
    f.eax = (f.eax & 0xFFFF0000u) | word(version_major << 8 | version_minor);
    f.ebx = (f.ebx & 0xFFFF0000u) | (flags_32_bit_host | flags_real_mode_reflection);
    f.ecx = (f.ecx & 0xFFFFFF00u) | 3; // a 386 at least
    f.edx = (f.edx & 0xFFFF0000u) | word(master_pic_base << 8 | slave_pic_base);
    return true;
}

void services(client_frame& f, dword frame_linear) {
    f.eflags &= ~carry_bit;
    if (descriptor_service(f) || interrupt_service(f) || real_mode_service(f, frame_linear) ||
        memory_service(f))
        return;
    if (word(f.eax) == 0x0400 && version(f)) return;
    f.eflags |= carry_bit; // a function this host does not have
}

// A segment register that names a descriptor freed meanwhile would fault on the way back.
void clear_stale_selectors(client_frame& f) {
    dword* const registers[] = {&f.ds, &f.es, &f.fs, &f.gs};
    for (dword* s : registers) {
        dword base = 0;
        if (!selector_base(word(*s), base)) *s = 0;
    }
}

} // namespace

extern "C" void host_client_start() {
    client_active = 1;
    rm_depth = 0; // a client before may have ended inside a call into real mode
    ++clients_served;
    descriptors_reset();
    interrupts_reset();
    memory_reset();
    real_mode_reset();
    ending = false;
    client_cs_selector = make_client_selector(dword(caller_regs.cs) << 4, real_mode_segment_limit,
                                              true);
    client_ds_selector = make_client_selector(dword(caller_regs.ds) << 4, real_mode_segment_limit,
                                              false);
    client_ss_selector = make_client_selector(dword(caller_regs.ss) << 4, real_mode_segment_limit,
                                              false);
    client_psp_selector = make_client_selector(dword(client_psp) << 4, psp_limit, false);
}

extern "C" void host_entry(dword esp, dword ss) {
    dword base = 0;
    selector_base(word(ss), base);
    dword offset = selector_is_32_bit(word(ss)) ? esp : esp & 0xFFFF;
    dword frame_linear = base + offset;
    client_frame& f = *at_linear<client_frame>(frame_linear);
    byte here = 0;
    if (reinterpret_cast<std::uintptr_t>(&here) <
        reinterpret_cast<std::uintptr_t>(host_stack_bottom) + stack_margin) {
        write_host_line("DPMI host: out of stack");
        end_client(255);
    }
    if (f.id == ENTRY_SERVICES) services(f, frame_linear);
    else if (f.id >= ENTRY_EXCEPTION) exception_ends_client(f, byte(f.id - ENTRY_EXCEPTION));
    else default_handler(f, byte(f.id - ENTRY_DEFAULT));
    clear_stale_selectors(f);
}

void write_host_line(const char* text) {
    char* at = append(line, text);
    at = append(at, "\r\n");
    dpmi_real_mode_call r{};
    r.eax = dword(dos_write) << 8;
    r.ebx = standard_error;
    r.ecx = dword(at - line);
    r.edx = word(reinterpret_cast<std::uintptr_t>(line));
    r.ds = host_segment;
    host_dos_call(r);
}

void exception_ends_client(const client_frame& f, byte n) {
    if (ending) host_exit_to_dos(255);
    ending = true;
    end_interrupts_in_service();
    dpmi_real_mode_call r{};
    r.eax = text_mode_80x25;
    real_mode_interrupt(r, video_interrupt);
    char text[sizeof line - 3];
    char* at = append(text, "CPU exception ");
    at = hex(at, n, 2);
    at = append(at, "h (");
    at = append(at, exception_name(n));
    at = append(at, "), error code ");
    at = hex(at, f.error_code, 4);
    at = append(at, "h, at ");
    at = hex(at, word(f.cs), 4);
    *at++ = ':';
    at = hex(at, f.eip, 8);
    *at = 0;
    write_host_line(text);
    end_client(255);
}

void end_client(byte exit_code) {
    ending = true;
    interrupts_restore();
    memory_release_all();
    dpmi_real_mode_call r{};
    r.eax = 0x06 << 8; // XMS: local disable A20, as the start enabled it
    host_xms_call(r);
    client_active = 0;
    host_exit_to_dos(exit_code);
}
