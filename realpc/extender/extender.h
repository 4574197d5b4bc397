// The DOS extender's own parts, as they reach one another: the program's selectors and
// segment, INT 31h, and DOS through the host's simulated real-mode interrupt.
#pragma once
#include "platform/dpmi.h"
#include "platform/types.h"

extern "C" {
extern word psp_segment; // the program's segment: its selectors' base is this x 16
extern word program_code_selector_value;
extern word program_data_selector_value;
}

// INT 31h with the registers given (ES is the program's data selector); true with carry clear.
inline bool dpmi_call(dword& eax, dword& ebx, dword& ecx, dword& edx, dword& esi, dword& edi) {
    bool carry;
    asm volatile("int $0x31"
                 : "=@ccc"(carry), "+a"(eax), "+b"(ebx), "+c"(ecx), "+d"(edx), "+S"(esi), "+D"(edi)
                 :
                 : "memory");
    return !carry;
}

// The program's base: linear address L is the program's address L - program_base().
inline dword program_base() { return dword(psp_segment) << 4; }
inline dword linear_address(const void* p) {
    return dword(reinterpret_cast<std::uintptr_t>(p)) + program_base();
}

// A program object (in conventional memory) as real mode reaches it.
inline far_ptr real_mode_address(const void* p) {
    dword offset = dword(reinterpret_cast<std::uintptr_t>(p));
    return {word(offset & 15), word(psp_segment + (offset >> 4))};
}

// INT 21h in real mode with the registers in `r`; false with the carry set (AX the error).
bool dos_call(dpmi_real_mode_call& r);

// IN and OUT, as the host allows them: the platform's ports, and the test builds' own.
inline byte raw_in(word port) {
    byte value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

inline void raw_out(word port, byte value) {
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

// The data selector's limit is raised to reach `offset` (never lowered): the heap's memory from
// the host lies above the program.
void reach_offset(dword offset);
