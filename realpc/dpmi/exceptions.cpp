// Processor exceptions. The client's own go to its exception handler (0202h, 0203h) or end it
// with one line naming the exception, its error code and the client's address. The client's INT
// n on a vector the hardware also raises comes as a general protection fault (those gates are
// level 0's), which the host takes for the interrupt it was. A fault the host takes on its way
// back to the client (a segment register or CS:EIP, SS:ESP the client spoilt) is the client's,
// and named at the client's address; any other fault of the host's is its own.
#include "realpc/dpmi/host.h"

pm_address resuming{};

namespace {

constexpr byte exception_count = 0x20; // 00h-1Fh: 0202h and 0203h take these
constexpr byte breakpoint = 3, overflow = 4, double_fault = 8, stack_fault = 12,
               general_protection = 13;
constexpr byte int_n = 0xCD, int_3 = 0xCC, into = 0xCE;
// A general protection fault's error code names a gate with bit 1 set (the IDT) and bit 0
// clear (not an external event): a software interrupt through a gate of a higher level.
constexpr dword error_idt = 0x02, error_external = 0x01;

pm_address handlers[exception_count];

// The exception the client's handler is called for, while it runs.
struct under_way {
    bool active;
    byte n;
    dword error_code;
    word cs;
    dword eip;
} handling{};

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

[[noreturn]] void ends_client(byte n, dword error_code, word cs, dword eip) {
    char text[96];
    char* at = append_text(text, "CPU exception ");
    at = append_hex(at, n, 2);
    at = append_text(at, "h (");
    at = append_text(at, exception_name(n));
    at = append_text(at, "), error code ");
    at = append_hex(at, error_code, 4);
    *at++ = 'h';
    *at = 0;
    char line[96];
    line_with_address(line, text, cs, eip);
    end_client(255, line);
}

pm_address default_exception() { return {host_offset(default_exception_handler), HOST_USER_CODE}; }

// INT n, INT 3 or INTO at CS:EIP: the interrupt, or the exception INT 3 and INTO raise.
bool software_interrupt(client_frame& f) {
    byte vector = byte(f.error_code >> 3);
    const auto* code = static_cast<const byte*>(client_bytes(word(f.cs), f.eip, 1));
    if (code == nullptr) return false;
    if (code[0] == int_n && client_bytes(word(f.cs), f.eip, 2) && code[1] == vector) {
        f.eip += 2;
        interrupt(f, vector, false);
        return true;
    }
    if ((code[0] == int_3 && vector == breakpoint) || (code[0] == into && vector == overflow)) {
        f.eip += 1;
        f.error_code = 0;
        exception(f, vector);
        return true;
    }
    return false;
}

// The DPMI exception frame (32-bit): the far return into the host, the error code, CS:EIP,
// EFLAGS and SS:ESP where the exception came; the handler may change the last five. The
// client goes on with the registers the handler returns with.
void call_handler(client_frame& f, byte n) {
    handling = {true, n, f.error_code, word(f.cs), f.eip};
    client_frame state = f;
    dword frame[8] = {host_offset(ring3_return),
                      HOST_USER_CODE,
                      f.error_code,
                      f.eip,
                      f.cs,
                      f.eflags,
                      f.esp,
                      f.ss};
    call_client(handlers[n], state, frame, sizeof frame);
    handling.active = false;
    dword id = f.id;
    f = state;
    f.id = id;
    f.eip = frame[3];
    f.cs = frame[4];
    f.eflags = frame[5];
    f.esp = frame[6];
    f.ss = frame[7];
}

// A fault of the host's: on its way back to the client, the client's; else its own.
[[noreturn]] void host_exception(const client_frame& f, byte n) {
    if (f.cs == HOST_CODE32 && f.eip >= host_offset(host_return_to_client) &&
        f.eip < host_offset(host_return_end))
        ends_client(n, f.error_code, resuming.selector, resuming.offset);
    ends_client(n, f.error_code, word(f.cs), f.eip);
}

} // namespace

void exceptions_reset() {
    for (pm_address& h : handlers) h = default_exception();
    handling = {};
}

void exception(client_frame& f, byte n) {
    if (!from_client(f)) host_exception(f, n);
    if (n == general_protection && (f.error_code & (error_idt | error_external)) == error_idt &&
        software_interrupt(f))
        return;
    if (n == stack_fault && on_interrupt_stack(f)) interrupt_stack_overflowed({f.eip, word(f.cs)});
    // No handler of the client's is called for a double fault, nor inside one of them.
    if (n < exception_count && n != double_fault && !(handlers[n] == default_exception()) &&
        !handling.active)
        return call_handler(f, n);
    ends_client(n, f.error_code, word(f.cs), f.eip);
}

void check_return(const client_frame& f) {
    word error_code = 0;
    if (byte n = return_fault(word(f.cs), word(f.ss), error_code))
        ends_client(n, error_code, word(f.cs), f.eip);
}

void default_exception_reached(client_frame&) {
    if (handling.active) ends_client(handling.n, handling.error_code, handling.cs, handling.eip);
    end_client(255, "DPMI host: its default exception handler was called with no exception");
}

bool exception_service(client_frame& f) {
    word function = word(f.eax);
    if (function != 0x0202 && function != 0x0203) return false;
    byte n = byte(f.ebx);
    if (n >= exception_count) return fail(f, error_invalid_value);
    if (function == 0x0202) { // the handler of exception BL into CX:EDX
        f.ecx = (f.ecx & 0xFFFF0000u) | handlers[n].selector;
        f.edx = handlers[n].offset;
        return true;
    }
    pm_address h = {f.edx, word(f.ecx)};
    if (!client_code_selector(h.selector) && !(h == default_exception()))
        return fail(f, error_invalid_selector);
    handlers[n] = h;
    return true;
}
