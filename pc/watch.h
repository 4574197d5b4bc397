// Watching the machine from outside: what an observer (the host's trace, the window's monitor)
// is told as it happens — every port access, every software interrupt on its way in and out,
// every hardware interrupt delivered with the address of its handler, every DPMI service, and
// the 32-bit C library's file services.
//
// Observers only look. They run inside the access they hear of, so they must not call back into
// the PC: no port access, no interrupt, nothing that could change what a program sees. With no
// observer the devices pay one test of an empty list.
#pragma once
#include "platform/cpu.h"
#include "platform/types.h"
#include <cstdint>

// Where a handler stands: a real-mode seg:off, or a protected-mode selector:offset.
struct watched_address {
    bool protected_mode;
    word segment; // the segment or the selector
    dword offset;
};

// One DPMI service as it returned. What a, b and c hold depends on the function:
//   0006h  a selector, b the base it reported
//   0008h  a selector, b the limit asked for
//   0200h, 0201h  a interrupt, b segment, c offset of the real-mode vector read or set
//   0204h, 0205h  a interrupt, b selector, c offset of the protected-mode vector read or set
//   0300h  a interrupt, b AX on the way in
//   0302h  b segment, c offset of the procedure called
//   0303h, 0304h  b segment, c offset of the callback made or freed
//   0600h  a linear address, b size
//   0900h, 0901h  a the virtual interrupt state before the call (1 enabled)
struct dpmi_event {
    word function;
    bool ok; // carry clear
    std::uint64_t a, b, c;
};

// A file service the 32-bit program's C library (pc/runtime/runtime32.h) had DOS do, as it
// returned. On a DOS extender that library issues INT 21h in protected mode; here it calls DOS
// directly, so no software interrupt is heard and this event stands for it. The name and the
// counts are the library's own, which need not fit a real-mode register.
struct dos_file_event {
    byte function = 0;          // 3Dh open, 3Eh close, 3Fh read, 42h seek (AH of the DOS call)
    const char* name = nullptr; // 3Dh: the file name
    byte mode = 0;              // 3Dh: the access code; 42h: the origin (0 start, 1 current, 2 end)
    word handle = 0;            // 3Eh, 3Fh, 42h: the handle used; 3Dh: the handle opened
    std::int64_t offset = 0;    // 42h: the distance moved
    dword count = 0;            // 3Fh: the bytes asked for
    word error = 0;             // the DOS error code, 0 when it succeeded
    dword result = 0;           // 3Fh: the bytes read; 42h: the new position
};

// Any hook may be null.
struct machine_watch {
    void (*port)(word port, byte value, bool write) = nullptr; // the value read or written
    void (*interrupt_enter)(byte n, const regs& r) = nullptr;  // INT n, before its routine runs
    void (*interrupt_leave)(byte n, const regs& r) = nullptr;  // and as it returned
    // A hardware interrupt taken: vector n, and the handler it went to.
    void (*hardware_interrupt)(byte n, watched_address handler) = nullptr;
    void (*dpmi_service)(const dpmi_event& e) = nullptr;
    void (*dos_file)(const dos_file_event& e) = nullptr;
    // A DPMI service on its way in, after its interrupt point: the values it was asked for are
    // set, those it reports are still 0. dpmi_service hears it return.
    void (*dpmi_enter)(const dpmi_event& e) = nullptr;
};

// Observers stay until removed; machine_reset keeps them. At most a few at once.
void watch_machine(const machine_watch* w);
void unwatch_machine(const machine_watch* w);

// What the devices call.
void watched_port(word port, byte value, bool write);
void watched_interrupt_enter(byte n, const regs& r);
void watched_interrupt_leave(byte n, const regs& r);
void watched_hardware_interrupt(byte n, watched_address handler);
void watched_dpmi_service(const dpmi_event& e);
void watched_dos_file(const dos_file_event& e);
void watched_dpmi_enter(const dpmi_event& e);
