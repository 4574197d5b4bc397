// DPMIPROB.COM: the DPMI services a 32-bit program can ask of the host it runs on, each tried
// for what DPMI 0.9 says it does, beyond what the demos use. One line per check goes to
// PROBE.TXT in the current folder, "ok NAME" or "FAIL NAME: what was found"; the exit code is
// the number of failures. Run with the program's built-in host and with the resident one
// (dpmi_probe.js).
#include "platform/dpmi.h"
#include "realpc/extender/extender.h"
#include "check_lines.h"
#include "dpmi_registers.h"
#include <cstdint>
#include <cstring>

namespace {

// Filled front to back by append. report_length is the byte count that write_report passes to DOS,
// so the text needs no terminator.
char report[8192];
dword report_length = 0;
int failures = 0;

// The sink that write_check writes through. Text past 8191 bytes is dropped without a word, but
// check still counts the failures whose lines did not fit.
void append(const char* text) {
    while (*text && report_length < sizeof report - 1) report[report_length++] = *text++;
}

// A check that fails without a third argument still prints a value, "found 00000000", which then
// says nothing about the cause.
void check(const char* name, bool ok, dword found = 0) {
    write_check(append, name, ok, found);
    if (!ok) ++failures;
}

dword limit_of(word selector) { return dword(segment_limit(selector)); }

} // namespace

// Real-mode and protected-mode routines the checks call (dpmi_probe.S).
extern "C" {
// The rm_ routines are entered in real mode with psp_segment as CS, the pm_ ones in 32-bit
// protected mode through program_code_selector().
extern const byte rm_return_1234[], rm_return_parameter[], rm_wait_for_ticks[];
extern const byte pm_count_software[], pm_count_timer[], pm_callback[], pm_exception_skip[];
// The assembly routines change these behind the compiler's back, hence volatile: a check made
// after an INT or a fault must read memory again.
extern volatile dword software_count, timer_count, callback_count, exception_count;
extern pm_address timer_previous;
void probe_fault();
}

namespace {

// Keeps 16 bits of the address, so a routine called this way must lie within 64 KiB of the start
// of psp_segment.
word rm_offset(const void* code) { return word(reinterpret_cast<std::uintptr_t>(code)); }
dword pm_offset(const void* code) { return dword(reinterpret_cast<std::uintptr_t>(code)); }

void version() {
    registers r;
    r.eax = 0x0400;
    bool ok = dpmi(r);
    // The version comes as major and minor in two bytes: 0.90 is 00h and 5Ah (90 decimal). Line by
    // line the same holds for DX below, where 0870h is 08h for the first PIC and 70h for the
    // second.
    check("0400h version 0.90", ok && low(r.eax) == 0x005A, r.eax);
    check("0400h a 32-bit host", ok && (r.ebx & 1), r.ebx);
    check("0400h PICs at 08h and 70h", ok && low(r.edx) == 0x0870, r.edx);
}

// Works on two descriptors: `first` takes the base and limit checks and the freeing, `second` the
// access rights. A braced list fills EAX, EBX, ECX, EDX, ESI, EDI in that order and zeroes what it
// leaves out, so nothing from the last call leaks into the next.
void descriptors() {
    registers r;
    r.eax = 0x0000;
    r.ecx = 2;
    bool ok = dpmi(r);
    word first = word(r.eax);
    check("0000h two descriptors", ok && first != 0, r.eax);
    r = {};
    r.eax = 0x0003;
    dpmi(r);
    word second = word(first + r.eax);
    check("0003h selector increment 8", low(r.eax) == 8, r.eax);
    // 32-bit values travel as two 16-bit halves: base 123450h goes out as CX = 0012h, DX = 3450h,
    // and pair puts them together again.
    r = {0x0007, first, high(0x123450), low(0x123450)};
    ok = dpmi(r);
    r = {0x0006, first};
    check("0007h/0006h base", ok && dpmi(r) && pair(r.ecx, r.edx) == 0x123450, pair(r.ecx, r.edx));
    r = {0x0008, first, high(0xFFFFF), low(0xFFFFF)};
    check("0008h limit of 1 MiB in bytes", dpmi(r) && limit_of(first) == 0xFFFFF, limit_of(first));
    // Above 1 MiB a descriptor counts its limit in 4 KiB pages, so the low 12 bits must all be
    // ones. 100000h ends in 000h and cannot be expressed; 1FFFFFh below ends in FFFh and is
    // exactly 512 pages.
    r = {0x0008, first, high(0x100000), low(0x100000)};
    check("0008h refuses a limit over 1 MiB without its low 12 bits", !dpmi(r));
    r = {0x0008, first, high(0x1FFFFF), low(0x1FFFFF)};
    check("0008h limit over 1 MiB in pages", dpmi(r) && limit_of(first) == 0x1FFFFF,
          limit_of(first));
    // The low two bits of CS are the privilege the program runs at; the descriptor wants them in
    // bits 5 and 6 of the access byte. At privilege 3, 9Ah becomes FAh, and with 4000h, the 32-bit
    // flag, CX is 40FAh.
    dword privilege = program_code_selector() & 3;
    r = {0x0009, second, 0x4000 | (0x9A | privilege << 5)};
    check("0009h makes a 32-bit code segment", dpmi(r));
    // Bit 4 of the access byte is clear in 82h, which marks a system descriptor rather than code
    // or data.
    r = {0x0009, second, 0x82};
    check("0009h refuses a system descriptor", !dpmi(r));
    r = {0x0001, first};
    ok = dpmi(r);
    r = {0x0006, first};
    check("0001h frees", ok && !dpmi(r));
    r = {0x0001, first};
    check("0001h refuses a free descriptor", !dpmi(r));
    r = {0x0001, second};
    dpmi(r);
    // Asked for twice, a real-mode segment must give one and the same selector. The selector is
    // shared between such requests, so it is not freed here.
    r = {0x0002, 0xA000};
    ok = dpmi(r);
    word video = word(r.eax);
    r = {0x0002, 0xA000};
    check("0002h the same selector again", ok && dpmi(r) && word(r.eax) == video, r.eax);
    r = {0x0006, video};
    check("0002h base A0000h", dpmi(r) && pair(r.ecx, r.edx) == 0xA0000, pair(r.ecx, r.edx));
}

// 000Ah-000Ch: an alias of the code segment, and a descriptor's 8 bytes read and written.
void descriptor_bytes() {
    registers r = {0x000A, program_code_selector()};
    bool ok = dpmi(r);
    word alias = word(r.eax);
    std::uintptr_t code_base = 0, alias_base = 0;
    dpmi_get_segment_base(program_code_selector(), code_base);
    check("000Ah a data alias of the code segment",
          ok && dpmi_get_segment_base(alias, alias_base) && alias_base == code_base &&
              limit_of(alias) == limit_of(program_code_selector()),
          alias);
    byte d[8] = {};
    r = {0x000B, program_data_selector(), 0, 0, 0, pm_offset(d)};
    ok = dpmi(r);
    // The base is scattered over the descriptor: bytes 2, 3 and 4 hold bits 0 to 23, byte 7 holds
    // bits 24 to 31. The mask 1Ah in the check then wants bit 4 (code or data) and bit 1
    // (writable) set and bit 3 (code) clear.
    dword base = dword(d[2] | d[3] << 8 | d[4] << 16 | d[7] << 24);
    check("000Bh reads the data segment's descriptor",
          ok && base == program_base() && (d[5] & 0x1A) == 0x12, base);
    // Base 12345h, limit 0FFFh, present, the program's privilege, data, writable.
    byte made[8] = {0xFF, 0x0F, 0x45, 0x23, 0x01, byte(0x92 | (program_code_selector() & 3) << 5),
                    0,    0};
    r = {0x000C, alias, 0, 0, 0, pm_offset(made)};
    ok = dpmi(r);
    r = {0x0006, alias};
    check("000Ch writes a descriptor",
          ok && dpmi(r) && pair(r.ecx, r.edx) == 0x12345 && limit_of(alias) == 0xFFF,
          pair(r.ecx, r.edx));
    // The extender's stack: expand-down (type bit 2), the stack pointer above its limit.
    word ss = 0;
    dword esp = 0;
    asm("movw %%ss, %0\n\tmovl %%esp, %1" : "=r"(ss), "=r"(esp));
    // In an expand-down segment the valid offsets are those above the limit, so a working stack
    // pointer must be greater than it. Mask 1Ch picks bits 4, 3 and 2: 14h is a data segment that
    // expands down.
    r = {0x000B, ss, 0, 0, 0, pm_offset(d)};
    check("the program's stack is an expand-down segment below its stack pointer",
          dpmi(r) && (d[5] & 0x1C) == 0x14 && limit_of(ss) < esp, d[5]);
    // The other seven bytes are those 000Ch has just accepted, so this tries the privilege bits
    // alone.
    made[5] = 0x92; // privilege 0
    r = {0x000C, alias, 0, 0, 0, pm_offset(made)};
    check("000Ch refuses a descriptor of another privilege", !dpmi(r));
    r = {0x0001, alias};
    dpmi(r);
}

void dos_memory() {
    // Sizes are in 16-byte paragraphs: 1100h of them are 11000h bytes, so the first limit is
    // 10FFFh. The second descriptor covers what lies past the first 64 KiB, 1000h bytes, limit
    // 0FFFh. It is found at selector + 8, the increment that descriptors checks.
    registers r = {0x0100, 0x1100}; // 68 KiB: two descriptors
    bool ok = dpmi(r);
    word segment = word(r.eax), selector = word(r.edx);
    check("0100h allocates", ok && segment != 0, r.eax);
    check("0100h first descriptor covers the block", ok && limit_of(selector) == 0x10FFF,
          limit_of(selector));
    check("0100h second descriptor the rest", ok && limit_of(word(selector + 8)) == 0x0FFF,
          limit_of(word(selector + 8)));
    r = {0x0006, selector};
    check("0100h base is the segment's", dpmi(r) && pair(r.ecx, r.edx) == dword(segment) << 4,
          pair(r.ecx, r.edx));
    r = {0x0101, 0, 0, selector};
    check("0101h frees", dpmi(r));
    r = {0x0101, 0, 0, selector};
    check("0101h refuses a freed block", !dpmi(r));
    // FFFFh paragraphs are 16 bytes short of 1 MiB, more than DOS memory can hold; the failed call
    // must leave a smaller count in BX.
    r = {0x0100, 0xFFFF};
    check("0100h refuses too much, naming the largest block", !dpmi(r) && low(r.ebx) < 0xFFFF,
          r.ebx);
    r = {0x0100, 0x0100}; // 4 KiB, grown to 68 KiB (a second descriptor), then shrunk to 2 KiB
    ok = dpmi(r);
    selector = word(r.edx);
    r = {0x0102, 0x1100, 0, selector};
    check("0102h grows a block past 64 KiB",
          ok && dpmi(r) && limit_of(selector) == 0x10FFF && limit_of(word(selector + 8)) == 0x0FFF,
          limit_of(selector));
    r = {0x0102, 0x0080, 0, selector};
    check("0102h shrinks it", dpmi(r) && limit_of(selector) == 0x07FF, limit_of(selector));
    r = {0x0101, 0, 0, selector};
    check("0101h frees the resized block", dpmi(r));
}

// Extended memory through the program's own data selector, opened to all of memory meanwhile.
template <typename F> void through_data_selector(F use) {
    // The pointer handed to `use` is good only while `use` runs, since the old limit comes back
    // afterwards. The subtraction may wrap below zero: with a base of 20000h, linear 10000h
    // becomes offset FFFF0000h, which the 4 GiB limit allows and the processor's addition of the
    // base wraps back.
    word data = program_data_selector();
    std::uintptr_t old_limit = segment_limit(data);
    dpmi_set_segment_limit(data, 0xFFFFFFFF);
    use([](dword linear) { return reinterpret_cast<volatile byte*>(linear - program_base()); });
    dpmi_set_segment_limit(data, old_limit);
}

// 0503h: 4 KiB grown to 1 MiB + 1 byte keep their bytes, and the new block holds its last.
void resized_memory() {
    registers r = {0x0501, 0, 0x1000};
    bool ok = dpmi(r);
    dword linear = pair(r.ebx, r.ecx), handle = pair(r.esi, r.edi);
    check("0501h allocates 4 KiB", ok, r.eax);
    if (!ok) return;
    through_data_selector([&](auto at) {
        at(linear)[0] = 0x5A;
        at(linear)[0xFFF] = 0xA5;
    });
    // The new size, 100001h, is one byte over 1 MiB, so its last byte is at offset 100000h, which
    // the check writes and reads back.
    r = {0x0503, high(0x100001), low(0x100001), 0, high(handle), low(handle)};
    ok = dpmi(r);
    dword grown = pair(r.ebx, r.ecx), new_handle = pair(r.esi, r.edi);
    bool kept = false;
    through_data_selector([&](auto at) {
        if (!ok) return;
        at(grown)[0x100000] = 0x3C;
        kept = at(grown)[0] == 0x5A && at(grown)[0xFFF] == 0xA5 && at(grown)[0x100000] == 0x3C;
    });
    check("0503h grows a block, its bytes kept", ok && kept, r.eax);
    // A host may resize in place and keep the handle. Freeing the old handle is tried only when it
    // differs, because otherwise it would release the live block.
    if (ok && new_handle != handle) {
        r = {0x0502, 0, 0, 0, high(handle), low(handle)};
        check("0503h frees the old block", !dpmi(r));
    }
    // A failed resize leaves the original block allocated, so the old handle is then the one to
    // free.
    r = {0x0502, 0, 0, 0, high(ok ? new_handle : handle), low(ok ? new_handle : handle)};
    check("0502h frees the resized block", dpmi(r));
}

void extended_memory() {
    byte info[48];
    registers r = {0x0500, 0, 0, 0, 0, pm_offset(info)};
    bool ok = dpmi(r);
    dword largest = 0;
    std::memcpy(&largest, info, 4);
    check("0500h a largest free block", ok && largest >= 1024 * 1024, largest);
    r = {0x0501, high(0x100000), low(0x100000)};
    ok = dpmi(r);
    dword linear = pair(r.ebx, r.ecx), handle = pair(r.esi, r.edi);
    check("0501h allocates 1 MiB", ok, r.eax);
    if (ok) {
        // Through the program's own data selector, opened to all of memory.
        word data = program_data_selector();
        std::uintptr_t old_limit = segment_limit(data);
        dpmi_set_segment_limit(data, 0xFFFFFFFF);
        auto* block = reinterpret_cast<volatile dword*>(linear - program_base());
        block[0] = 0x12345678;
        // An index in dwords: 3FFFFh times 4 is FFFFCh, the last dword of the 1 MiB block.
        block[0x3FFFF] = 0x9ABCDEF0;
        check("0501h memory holds what is written",
              block[0] == 0x12345678 && block[0x3FFFF] == 0x9ABCDEF0, block[0x3FFFF]);
        dpmi_set_segment_limit(data, old_limit);
    }
    r = {0x0502, 0, 0, 0, high(handle), low(handle)};
    check("0502h frees", dpmi(r));
    r = {0x0502, 0, 0, 0, high(handle), low(handle)};
    check("0502h refuses a freed block", !dpmi(r));
    r = {0x0501};
    check("0501h refuses 0 bytes", !dpmi(r));
    resized_memory();
    r = {0x0600, 0, pm_offset(info), 0, 0, 48};
    check("0600h locks", dpmi(r));
    r = {0x0601, 0, pm_offset(info), 0, 0, 48};
    check("0601h unlocks", dpmi(r));
    r = {0x0604};
    check("0604h pages of 4 KiB", dpmi(r) && pair(r.ebx, r.ecx) == 4096, pair(r.ebx, r.ecx));
    // Only the mapping is asked for; nothing is read or written at the address, so no device need
    // be there.
    r = {0x0800, high(0xE0000000), low(0xE0000000), 0, 0, 0x1000};
    check("0800h maps physical memory at its own address",
          dpmi(r) && pair(r.ebx, r.ecx) == 0xE0000000, pair(r.ebx, r.ecx));
    // This is the linear address A000h, 40 KiB, not the video segment A000h.
    r = {0x0800, 0, 0xA000, 0, 0, 0x1000};
    check("0800h refuses memory below 1 MiB", !dpmi(r));
}

void vectors_and_reflection() {
    // The two INT instructions below spell out 66h themselves, so a change of n must be made there
    // too. Both old vectors are saved before either is replaced.
    constexpr byte n = 0x66;
    far_ptr rm_before{};
    pm_address pm_before{};
    dpmi_get_real_mode_vector(n, rm_before);
    dpmi_get_pm_vector(n, pm_before);
    far_ptr mine = {rm_offset(rm_return_1234), psp_segment};
    far_ptr read{};
    dpmi_set_real_mode_vector(n, mine);
    check("0201h/0200h real-mode vector", dpmi_get_real_mode_vector(n, read) && read == mine,
          pair(read.segment, read.offset));
    dword eax = 0;
    // Must come before the protected-mode handler is set: with none installed, the host passes the
    // interrupt to the real-mode routine and brings its AX back.
    asm volatile("int $0x66" : "=a"(eax) : "a"(0) : "memory", "cc");
    check("INT without a protected-mode handler reflected, registers back", word(eax) == 0x1234,
          eax);
    pm_address handler = {pm_offset(pm_count_software), program_code_selector()};
    pm_address got{};
    dpmi_set_pm_vector(n, handler);
    check("0205h/0204h protected-mode vector", dpmi_get_pm_vector(n, got) && got == handler,
          got.offset);
    asm volatile("int $0x66" : : : "memory");
    check("INT to the protected-mode handler", software_count == 1, software_count);
    dpmi_set_pm_vector(n, pm_before);
    dpmi_set_real_mode_vector(n, rm_before);
}

void real_mode_calls() {
    dpmi_real_mode_call c{};
    c.eax = 0x3000; // DOS version
    check("0300h INT 21h", dpmi_simulate_real_mode_interrupt(0x21, c) && byte(c.eax) >= 2, c.eax);
    c = {};
    c.cs = psp_segment;
    c.ip = rm_offset(rm_return_parameter);
    // ECX = 1 is the number of words to copy. The INT 31h is written out here because the word
    // must be on top of the stack at that moment; the caller then drops the pushed dword itself.
    registers r = {0x0301, 0, 1, 0, 0, pm_offset(&c)};
    // One word copied from the protected-mode stack: the routine's parameter, 4321h.
    asm volatile("pushl $0x4321\n\t"
                 "int $0x31\n\t"
                 "leal 4(%%esp), %%esp"
                 : "+a"(r.eax), "+b"(r.ebx), "+c"(r.ecx), "+d"(r.edx), "+S"(r.esi), "+D"(r.edi)
                 :
                 : "memory", "cc");
    check("0301h far call with a word copied", word(c.eax) == 0x4321, c.eax);
    c = {};
    c.cs = psp_segment;
    c.ip = rm_offset(rm_return_1234);
    check("0302h call with an IRET frame", dpmi_call_real_mode_iret(c, 0) && word(c.eax) == 0x1234,
          c.eax);
}

void callbacks() {
    // The host stores the real-mode registers here whenever the callback is entered, so the
    // structure must outlive the allocation call.
    static dpmi_real_mode_call callback_registers;
    far_ptr callback{};
    bool ok = dpmi_allocate_real_mode_callback({pm_offset(pm_callback), program_code_selector()},
                                               &callback_registers, callback);
    check("0303h allocates a callback", ok);
    dpmi_real_mode_call c{};
    c.cs = callback.segment;
    c.ip = callback.offset;
    c.ebx = 0x5555;
    // Calling the callback's address from real mode makes the full round trip: to real mode, into
    // pm_callback, back to real mode and home. The 5555h in EBX shows that the registers came
    // through.
    registers r = {0x0301, 0, 0, 0, 0, pm_offset(&c)};
    ok = dpmi(r);
    check("0303h callback runs the procedure", ok && callback_count == 1, callback_count);
    check("0303h procedure sees real-mode registers", word(callback_registers.ebx) == 0x5555,
          callback_registers.ebx);
    check("0304h frees", dpmi_free_real_mode_callback(callback));
    check("0304h refuses a freed callback", !dpmi_free_real_mode_callback(callback));
}

// Each check relies on the state the one before left: enabled, then disabled by 0900h, then
// enabled again by 0901h, so the program goes on with interrupts on.
void virtual_interrupts() {
    registers r = {0x0902};
    dpmi(r);
    check("0902h enabled", byte(r.eax) == 1, r.eax);
    check("0900h was enabled", dpmi_get_and_disable_virtual_interrupts() == 1);
    r = {0x0902};
    dpmi(r);
    check("0902h disabled", byte(r.eax) == 0, r.eax);
    check("0901h was disabled", dpmi_get_and_enable_virtual_interrupts() == 0);
}

// The timer's IRQ, taken while real-mode code waits for the BIOS's tick count to move on three
// times, reaches a protected-mode handler, which goes on to the host's default: the BIOS counts.
void hardware_interrupt_in_real_mode() {
    pm_address before{};
    dpmi_get_pm_vector(8, before);
    // Must be set before the vector is, since a tick can arrive at once and pm_count_timer goes on
    // through this address.
    timer_previous = before;
    dpmi_set_pm_vector(8, {pm_offset(pm_count_timer), program_code_selector()});
    dpmi_real_mode_call c{};
    c.cs = psp_segment;
    c.ip = rm_offset(rm_wait_for_ticks);
    registers r = {0x0301, 0, 0, 0, 0, pm_offset(&c)};
    bool ok = dpmi(r);
    dpmi_set_pm_vector(8, before);
    // At least 3, not exactly 3, since ticks may also come just before or after the real-mode
    // wait.
    check("IRQ 0 in real mode reaches the protected-mode handler", timer_count >= 3, timer_count);
    check("its default goes on to the BIOS, whose tick count moves", ok && word(c.eax) == 3, c.eax);
}

// 0202h/0203h: the program's handler of exception 0Dh is called with the DPMI frame and sends
// the program on; the host's default is given back by 0202h and put back by 0203h.
void exception_handler() {
    registers r = {0x0202, 0x0D};
    bool ok = dpmi(r);
    pm_address host_default = {r.edx, word(r.ecx)};
    check("0202h names the default handler", ok && host_default.selector != 0, r.ecx);
    r = {0x0203, 0x0D, program_code_selector(), pm_offset(pm_exception_skip)};
    check("0203h sets a handler", dpmi(r));
    // Raises the exception on purpose, so the handler must be in place by now.
    probe_fault();
    check("the handler ran and the program went on", exception_count == 1, exception_count);
    r = {0x0203, 0x0D, program_data_selector(), 0};
    check("0203h refuses a data selector", !dpmi(r));
    r = {0x0203, 0x20, program_code_selector(), pm_offset(pm_exception_skip)};
    check("0203h refuses an exception past 1Fh", !dpmi(r));
    // Until this call pm_exception_skip still handles exception 0Dh, the two refused calls having
    // changed nothing.
    r = {0x0203, 0x0D, host_default.selector, host_default.offset};
    ok = dpmi(r);
    r = {0x0202, 0x0D};
    check("0203h puts the default back", ok && dpmi(r) && r.edx == host_default.offset, r.edx);
}

void other_answers() {
    dword eax = 0x1686;
    asm volatile("int $0x2F" : "+a"(eax) : : "memory", "cc");
    check("INT 2Fh AX=1686h: protected mode", word(eax) == 0, eax);
    registers r = {0x0E01};
    check("an unknown function fails", !dpmi(r));
}

bool write_report() {
    // Static, like report, so that it has a fixed address in the program's own memory for
    // real_mode_address to turn into a segment and offset.
    static const char name[] = "PROBE.TXT";
    dpmi_real_mode_call r{};
    far_ptr at = real_mode_address(name);
    r.eax = 0x3C00;
    r.ds = at.segment;
    r.edx = at.offset;
    if (!dos_call(r)) return false;
    word handle = word(r.eax);
    at = real_mode_address(report);
    r = {};
    r.eax = 0x4000;
    r.ebx = handle;
    r.ecx = report_length;
    r.ds = at.segment;
    r.edx = at.offset;
    // The result of the write is kept across the close, which runs either way and whose own
    // outcome is not looked at.
    bool ok = dos_call(r);
    r = {};
    r.eax = 0x3E00;
    r.ebx = handle;
    dos_call(r);
    return ok;
}

} // namespace

int main() {
    version();
    descriptors();
    dos_memory();
    extended_memory();
    vectors_and_reflection();
    real_mode_calls();
    callbacks();
    virtual_interrupts();
    hardware_interrupt_in_real_mode();
    exception_handler();
    descriptor_bytes();
    other_answers();
    // 100 is more than the number of checks made, so it cannot be mistaken for a count of
    // failures.
    if (!write_report()) return 100;
    return failures;
}
