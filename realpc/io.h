// The instructions behind the platform calls, for the real PC's implementation only: IN and
// OUT, the flags, the code segment, and DOS calls through int 21h.
#pragma once
#include "platform/cpu.h"
#include "platform/types.h"

inline byte raw_in(word port) {
    byte value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

inline void raw_out(word port, byte value) {
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

inline word code_segment() {
    word segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

// PUSHFD, CLI ... POPFD: a stretch that no interrupt may split, restoring the interrupt flag
// as it was.
inline dword save_flags_disable() {
    dword flags;
    asm volatile("pushfl\n\tpopl %0\n\tcli" : "=r"(flags) : : "memory");
    return flags;
}

inline void restore_flags(dword flags) {
    asm volatile("pushl %0\n\tpopfl" : : "r"(flags) : "memory", "cc");
}

// Int 21h with AH = function and the registers set in `r`; DS and ES default to the program's
// segment. Returns false with the DOS error code in r.ax when the carry flag comes back set.
inline bool dos_call(byte function, regs& r) {
    r.ax = make_word(function, low_byte(r.ax));
    if (r.ds == 0) r.ds = code_segment();
    if (r.es == 0) r.es = code_segment();
    r.flags = 0;
    raise_interrupt(0x21, r);
    return !(r.flags & carry_flag);
}

// Function 40h on handle 1: `count` bytes of the program's segment to standard output.
inline void write_stdout(const char* text, word count) {
    regs r{};
    r.bx = 1;
    r.cx = count;
    r.dx = word(dword(text));
    dos_call(0x40, r);
}

// Near pointers into the program's segment are its offsets.
inline word offset_of(const void* p) { return word(dword(p)); }

// How many times a routine entered through a code address has returned (kept by the interrupt
// entry in entry.S): the frame-writing test build waits on it for the keyboard handler.
extern "C" volatile word routine_returns;
