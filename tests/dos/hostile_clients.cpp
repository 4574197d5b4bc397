// HOSTILE.COM CASE: 32-bit programs written to be wrong, one per case, for the hostile-client
// suite (hostile.js), which runs them in sequence on the DPMI host and checks DOS after each
// (DOSCHECK.COM). Each case does one wrong thing a program of one's own might do: end in a way
// other than INT 21h 4Ch in protected mode, ask for memory sizes that wrap, leave a real-mode
// vector on a callback, end inside an interrupt handler, hand the host bad pointers and
// selectors, overflow a stack, raise a software interrupt that shares an exception's vector.
//
// What the host answers is the suite's to judge: the host's line, the exit code and DOS
// afterwards. Where the program itself can see whether the host refused, it prints "ok WHAT" or
// "FAIL WHAT" on standard output and ends with 0 or 1.
#include "platform/dpmi.h"
#include "platform/runtime32.h"
#include "realpc/extender/extender.h"
#include "check_lines.h"
#include "dpmi_registers.h"
#include <cstdint>
#include <cstring>

namespace {

void print(const char* text) { write_stdout(text, std::strlen(text)); }

// Case-blind: DOS may hand the command line on in capitals.
bool same_name(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if ((*a | 0x20) != (*b | 0x20)) return false;
    return *a == *b;
}

int failures = 0;

void check(const char* what, bool ok, dword found = 0) {
    write_check(print, what, ok, found);
    if (!ok) ++failures;
}

[[noreturn]] void exit_with(byte code) {
    asm volatile("int $0x21" : : "a"(0x4C00 | code));
    for (;;) {
    }
}

// A refusal as DPMI 1.0 reports it: the carry set and the error code in AX.
void check_refused(const char* what, registers r, word error) {
    bool ok = dpmi(r);
    check(what, !ok && low(r.eax) == error, ok ? 0xFFFFFFFF : r.eax);
}

word program_segment_selector(word segment) {
    registers r = {0x0002, segment};
    dpmi(r);
    return word(r.eax);
}

word bios_ticks() {
    static word bios_data = 0;
    if (bios_data == 0) bios_data = program_segment_selector(0x40);
    word t;
    asm volatile("movw %w1, %%gs\n\t"
                 "movw %%gs:0x6C, %0"
                 : "=r"(t)
                 : "r"(bios_data)
                 : "memory");
    return t;
}

// Interrupts on, until the tick count has moved `n` times (at most about 2^26 reads).
void wait_ticks(int n) {
    dpmi_get_and_enable_virtual_interrupts();
    word last = bios_ticks();
    for (dword spin = 0; n > 0 && spin < 0x1000000; ++spin) {
        word t = bios_ticks();
        if (t != last) {
            last = t;
            --n;
        }
    }
}

dword pm_offset(const void* code) { return dword(reinterpret_cast<std::uintptr_t>(code)); }
word rm_offset(const void* code) { return word(reinterpret_cast<std::uintptr_t>(code)); }

pm_address program_code(const void* routine) {
    return {pm_offset(routine), program_code_selector()};
}

// Real mode with the registers of `c`: 0300h INT n, 0301h far call, 0302h IRET call.
bool real_mode(word function, byte n, dpmi_real_mode_call& c) {
    registers r = {function, n, 0, 0, 0, pm_offset(&c)};
    return dpmi(r);
}

} // namespace

extern "C" {
extern const byte rm_exit_4c08[], rm_iret[], rm_wait_for_ticks[];
extern const byte pm_irq_exit[], pm_irq_no_eoi[], pm_irq_deep_stack[], pm_irq_count[], pm_count[];
extern const byte pm_callback_exit[], pm_callback_real_mode_exit[], pm_callback_nest[],
    pm_return_to_far_caller[], pm_callback_iret[];
extern const byte pm_exception_handler[];
extern volatile dword handler_calls;
extern pm_address handler_previous;
extern word exit_code_in_handler;
extern dpmi_real_mode_call rm_exit_call, nest_call;
void make_stack_read_only();
[[noreturn]] void exception_recovery();
}

namespace {

// --- Endings behind the host's back -------------------------------------------------------------

void end_by_interrupt_20h() { asm volatile("int $0x20"); }
void end_by_function_00h() { asm volatile("int $0x21" : : "a"(0x0000)); }
void stay_resident() { asm volatile("int $0x21" : : "a"(0x3105), "d"(0x1000)); }

void end_in_real_mode(byte n, word ax) {
    dpmi_real_mode_call c{};
    c.eax = ax;
    c.edx = 0x1000;
    real_mode(0x0300, n, c);
}

void end_by_far_call() {
    dpmi_real_mode_call c{};
    c.cs = psp_segment;
    c.ip = rm_offset(rm_exit_4c08);
    real_mode(0x0301, 0, c);
}

// Real-mode code calls a callback, whose procedure ends the program.
void end_in_callback(const byte* procedure) {
    static dpmi_real_mode_call callback_registers;
    far_ptr callback{};
    if (!dpmi_allocate_real_mode_callback(program_code(procedure), &callback_registers, callback))
        return print("FAIL 0303h\r\n");
    rm_exit_call = {};
    rm_exit_call.eax = 0x4C0A;
    dpmi_real_mode_call c{};
    c.cs = callback.segment;
    c.ip = callback.offset;
    real_mode(0x0301, 0, c);
}

// DOS's own INT 21h handler, behind whatever hooks lie in front of it (0200h names it), called
// directly: nothing but DOS itself sees the program end.
void end_through_dos_itself() {
    far_ptr dos{};
    dpmi_get_real_mode_vector(0x21, dos);
    dpmi_real_mode_call c{};
    c.eax = 0x4C0B;
    c.cs = dos.segment;
    c.ip = dos.offset;
    dpmi_call_real_mode_iret(c, 0);
}

// --- Extended memory
// ------------------------------------------------------------------------------

void refused_sizes() {
    const dword sizes[] = {0xFFFFFFFF, 0xFFFFFC01, 0x80000000, 65u << 20};
    for (dword bytes : sizes) {
        registers r = {0x0501, high(bytes), low(bytes)};
        bool ok = dpmi(r);
        char what[] = "0501h of XXXXXXXXh bytes refused with 8013h";
        for (int i = 0; i < 8; ++i) what[9 + i] = "0123456789ABCDEF"[bytes >> (28 - 4 * i) & 15];
        check(what, !ok && low(r.eax) == 0x8013, ok ? pair(r.ebx, r.ecx) : r.eax);
        if (ok) {
            registers f = {0x0502, 0, 0, 0, r.esi, r.edi};
            dpmi(f);
        }
    }
}

struct block {
    dword linear = 0, handle = 0;
};

bool allocate(dword bytes, block& b) {
    registers r = {0x0501, high(bytes), low(bytes)};
    if (!dpmi(r)) return false;
    b = {pair(r.ebx, r.ecx), pair(r.esi, r.edi)};
    return true;
}

// 1025 bytes: the block holds its last byte, and the next block does not overlap it.
void odd_size() {
    block a, b;
    bool ok = allocate(1025, a) && allocate(4096, b);
    check("1025 and 4096 bytes allocated", ok);
    if (!ok) return;
    bool apart = b.linear >= a.linear + 1025 || b.linear + 4096 <= a.linear;
    check("the second block lies apart from the first's 1025 bytes", apart, b.linear - a.linear);
}

// --- Real-mode vectors ------------------------------------------------------------------------

// A callback for INT 1Ch, which the BIOS's IRQ 0 handler raises: its procedure returns at once.
far_ptr tick_callback() {
    static dpmi_real_mode_call callback_registers;
    far_ptr callback{};
    if (!dpmi_allocate_real_mode_callback(program_code(pm_callback_iret), &callback_registers,
                                          callback))
        print("FAIL 0303h\r\n");
    return callback;
}

void tick_vector_on_callback() {
    dpmi_set_real_mode_vector(0x1C, tick_callback());
    wait_ticks(1);
}

void tick_vector_through_dos() {
    dpmi_real_mode_call c{};
    c.eax = 0x251C;
    c.ds = psp_segment;
    c.edx = rm_offset(rm_iret);
    real_mode(0x0300, 0x21, c);
}

// Loads a selector far past the end of the descriptor table into ES.
__attribute__((noinline)) void fault() {
    asm volatile(".globl deliberate_fault\n"
                 "deliberate_fault:\n\t"
                 "movw %w0, %%es"
                 :
                 : "r"(0xFFF8)
                 : "memory");
}

far_ptr tick_before{};
far_ptr callback_on_tick{};

// The program puts INT 1Ch on a callback, then faults; its exception handler (0203h) sends it
// to exception_recovery, which puts the vector back.
void clean_up_after_exception() {
    dpmi_get_real_mode_vector(0x1C, tick_before);
    callback_on_tick = tick_callback();
    dpmi_set_real_mode_vector(0x1C, callback_on_tick);
    registers r = {0x0203, 0x0D, program_code_selector(), pm_offset(pm_exception_handler)};
    check("0203h sets the handler", dpmi(r), r.eax);
    fault();
    print("FAIL no exception\r\n");
}

} // namespace

extern "C" void exception_recovery() {
    dpmi_set_real_mode_vector(0x1C, tick_before);
    check("0304h after the exception", dpmi_free_real_mode_callback(callback_on_tick));
    exit_with(3);
}

namespace {

// --- Interrupt handlers that do not finish -----------------------------------------------------

void handle_irq_0(const byte* handler) {
    dpmi_get_pm_vector(8, handler_previous);
    dpmi_set_pm_vector(8, program_code(handler));
}

void end_in_irq_handler() {
    exit_code_in_handler = 0x4C04;
    handle_irq_0(pm_irq_exit);
    wait_ticks(3);
    print("FAIL the handler did not end the program\r\n");
}

void end_in_irq_handler_from_real_mode() {
    exit_code_in_handler = 0x4C05;
    handle_irq_0(pm_irq_exit);
    dpmi_real_mode_call c{};
    c.cs = psp_segment;
    c.ip = rm_offset(rm_wait_for_ticks);
    real_mode(0x0301, 0, c);
    print("FAIL the handler did not end the program\r\n");
}

void handler_without_eoi() {
    handle_irq_0(pm_irq_no_eoi);
    wait_ticks(1);
    check("the handler ran", handler_calls > 0, handler_calls);
}

void mask_interrupts() {
    raw_out(0x21, byte(raw_in(0x21) | 0x03));
    raw_out(0xA1, byte(raw_in(0xA1) | 0x10));
}

// --- Pointers and selectors ---------------------------------------------------------------------

dword data_limit() { return dword(segment_limit(program_data_selector())); }

void bad_pointers() {
    registers r = {0x0500, 0, 0, 0, 0, 0xFFFFFFF0};
    check_refused("0500h at DS:FFFFFFF0h", r, 0x8021);
    r = {0x0500, 0, 0, 0, 0, data_limit() - 20};
    check_refused("0500h across the end of DS", r, 0x8021);
    r = {0x0300, 0x21, 0, 0, 0, data_limit() - 10};
    check_refused("0300h with the structure across the end of ES", r, 0x8021);
    r = {0x0301, 0, 0, 0, 0, 0xFFFFFFF0};
    check_refused("0301h at ES:FFFFFFF0h", r, 0x8021);
    static dpmi_real_mode_call callback_registers;
    registers c = {0x0303, 0, 0, 0, pm_offset(pm_return_to_far_caller), 0xFFFFFFF0};
    dword eax = c.eax, ecx = 0, edx = 0;
    bool carry;
    asm volatile("pushl %%ds\n\t"
                 "movw %w[code], %%ds\n\t"
                 "int $0x31\n\t"
                 "popl %%ds"
                 : "=@ccc"(carry), "+a"(eax), "=c"(ecx), "=d"(edx)
                 : "S"(c.esi), "D"(c.edi), [code] "r"(program_code_selector())
                 : "memory");
    check("0303h with the structure at ES:FFFFFFF0h refused", carry && word(eax) == 0x8021, eax);
    (void)callback_registers;
}

// ES = 0010h, a selector of the host's own.
__attribute__((noinline)) void host_selector() {
    dword eax = 0x0500;
    bool carry;
    asm volatile("pushl %%es\n\t"
                 "movw $0x10, %%cx\n"
                 ".globl host_selector_load\n"
                 "host_selector_load:\n\t"
                 "movw %%cx, %%es\n\t"
                 "int $0x31\n\t"
                 "popl %%es"
                 : "=@ccc"(carry), "+a"(eax)
                 : "D"(0)
                 : "ecx", "memory");
    check("0500h with ES = 0010h refused", carry, eax);
}

void bad_selectors() {
    registers r = {0x0205, 0x66, program_data_selector(), 0};
    bool ok = dpmi(r);
    check("0205h with a data selector refused", !ok && low(r.eax) == 0x8022, r.eax);
    if (ok) {
        registers back = {0x0205, 0x66};
        pm_address before{};
        dpmi_get_pm_vector(0x67, before); // an untouched vector has the host's default
        back.ecx = before.selector;
        back.edx = before.offset;
        dpmi(back);
    }
    word cs, ss;
    asm("movw %%cs, %0\n\tmovw %%ss, %1" : "=r"(cs), "=r"(ss));
    r = {0x0001, cs};
    check_refused("0001h on the program's own CS", r, 0x8022);
    r = {0x0001, ss};
    check_refused("0001h on the program's own SS", r, 0x8022);
}

// --- Stacks
// ---------------------------------------------------------------------------------------

// IRQ 0 arrives while real-mode code waits; its handler uses 13 KiB of stack.
void deep_handler_from_real_mode() {
    handle_irq_0(pm_irq_deep_stack);
    dpmi_real_mode_call c{};
    c.cs = psp_segment;
    c.ip = rm_offset(rm_wait_for_ticks);
    real_mode(0x0301, 0, c);
    dpmi_set_pm_vector(8, handler_previous);
    check("the deep handler ran", handler_calls > 0, handler_calls);
}

// --- Software interrupts on exceptions' vectors -----------------------------------------------

void software_interrupt_08h() { asm volatile("int $0x08" : : : "memory"); }

void software_interrupt_0dh() {
    pm_address before{};
    dpmi_get_pm_vector(0x0D, before);
    dpmi_set_pm_vector(0x0D, program_code(pm_count));
    asm volatile("int $0x0D" : : : "memory");
    dpmi_set_pm_vector(0x0D, before);
    check("INT 0Dh reached its handler", handler_calls == 1, handler_calls);
}

// --- Ordinary faults the host handled well before, kept handled -------------------------------

void exhaust_descriptors() {
    int n = 0;
    for (registers r = {0x0000, 0, 1}; dpmi(r) && n < 1000; r = {0x0000, 0, 1}) ++n;
    check("descriptors run out", n > 0 && n < 1000, dword(n));
}

void exhaust_callbacks() {
    static dpmi_real_mode_call callback_registers;
    int n = 0;
    far_ptr callback{};
    while (n < 100 && dpmi_allocate_real_mode_callback(program_code(pm_return_to_far_caller),
                                                       &callback_registers, callback))
        ++n;
    check("callbacks run out", n > 0 && n < 100, dword(n));
}

// IRQ 0 at about 4.7 kHz for a while, with a handler of the program's that goes on to the host's.
void fast_timer() {
    handle_irq_0(pm_irq_count);
    raw_out(0x43, 0x36);
    raw_out(0x40, 0x00);
    raw_out(0x40, 0x01); // 1193182 / 256 Hz
    wait_ticks(2000);
    raw_out(0x43, 0x36);
    raw_out(0x40, 0x00);
    raw_out(0x40, 0x00);
    dpmi_set_pm_vector(8, handler_previous);
    check("the handler ran at 4.7 kHz", handler_calls >= 2000, handler_calls);
}

void nest_callbacks() {
    static dpmi_real_mode_call callback_registers;
    far_ptr callback{};
    if (!dpmi_allocate_real_mode_callback(program_code(pm_callback_nest), &callback_registers,
                                          callback))
        return print("FAIL 0303h\r\n");
    nest_call = {};
    nest_call.cs = callback.segment;
    nest_call.ip = callback.offset;
    dpmi_real_mode_call c = nest_call;
    real_mode(0x0301, 0, c);
}

// A program that does everything right, run after each case: DOS and the host serve it.
void well_behaved() {
    block b;
    check("0501h 64 KiB", allocate(0x10000, b));
    registers r = {0x0502, 0, 0, 0, high(b.handle), low(b.handle)};
    check("0502h", dpmi(r));
    r = {0x0000, 0, 1};
    check("0000h", dpmi(r));
    r = {0x0001, r.eax};
    check("0001h", dpmi(r));
    handle_irq_0(pm_irq_count);
    wait_ticks(1);
    dpmi_set_pm_vector(8, handler_previous);
    check("IRQ 0 reaches the program's handler", handler_calls >= 1, handler_calls);
    if (failures == 0) print("served\r\n");
}

struct hostile_case {
    const char* name;
    void (*run)();
};

const hostile_case cases[] = {
    {"int20", end_by_interrupt_20h},
    {"exit00", end_by_function_00h},
    {"keep31", stay_resident},
    {"rm4c", [] { end_in_real_mode(0x21, 0x4C07); }},
    {"rm00", [] { end_in_real_mode(0x21, 0x0000); }},
    {"rm20", [] { end_in_real_mode(0x20, 0x0000); }},
    {"rm31", [] { end_in_real_mode(0x21, 0x3106); }},
    {"rm27", [] { end_in_real_mode(0x27, 0x0000); }},
    {"call4c", end_by_far_call},
    {"cb4c", [] { end_in_callback(pm_callback_exit); }},
    {"cbrm4c", [] { end_in_callback(pm_callback_real_mode_exit); }},
    {"dos4c", end_through_dos_itself},
    {"xmssizes", refused_sizes},
    {"xms1025", odd_size},
    {"cbvec", tick_vector_on_callback},
    {"cbvecgp",
     [] {
         tick_vector_on_callback();
         fault();
     }},
    {"dosvec", tick_vector_through_dos},
    {"exccb", clean_up_after_exception},
    {"irqexit", end_in_irq_handler},
    {"irqexitrm", end_in_irq_handler_from_real_mode},
    {"noeoi", handler_without_eoi},
    {"mask", mask_interrupts},
    {"pointers", bad_pointers},
    {"hostsel", host_selector},
    {"selectors", bad_selectors},
    {"stack13k", deep_handler_from_real_mode},
    {"int08", software_interrupt_08h},
    {"int0d", software_interrupt_0dh},
    {"ssro",
     [] {
         make_stack_read_only();
         print("FAIL the host went back with a read-only SS\r\n");
     }},
    {"descs", exhaust_descriptors},
    {"callbacks", exhaust_callbacks},
    {"timer", fast_timer},
    {"nest", nest_callbacks},
    {"served", well_behaved},
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        print("usage: HOSTILE CASE\r\n");
        return 2;
    }
    for (const hostile_case& c : cases)
        if (same_name(argv[1], c.name)) {
            c.run();
            return failures == 0 ? 0 : 1;
        }
    print("no case named ");
    print(argv[1]);
    print("\r\n");
    return 2;
}
