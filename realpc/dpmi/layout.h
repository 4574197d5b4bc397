// The DPMI host's fixed layout, shared by its assembly (switch.S, stubs.S) and its C++.
//
// The host runs at privilege level 0 and its client at level 3, with I/O privilege level 3 so
// that the client's IN, OUT, CLI and STI work as DPMI 0.9 lets them. Every entry from the client
// into the host (an interrupt, an exception, INT 31h) makes the processor switch to the stack
// the task state segment names, which is the host's own: no stack of the client's is ever the
// one the host runs on, and no handler of the client's runs on the host's.
//
// The host's own selectors share one base, the host's segment x 16: everything is linked at its
// offset in that segment, so one symbol has one offset in real and in protected mode. The
// client's descriptors follow them in the same table.
#pragma once

#define HOST_CODE32 0x08    // 32-bit code, limit 4 GiB
#define HOST_DATA32 0x10    // 32-bit data and stack, limit 4 GiB
#define HOST_CODE16 0x18    // 16-bit code, limit 64 KiB: the way back to real mode
#define HOST_DATA16 0x20    // 16-bit data, limit 64 KiB: real mode keeps the limits loaded last
#define HOST_TSS 0x28       // the task state segment: the host's stack for entries from level 3
#define HOST_USER_CODE 0x33 // level-3 code of the host's: default handlers, the way back
#define HOST_INTERRUPT_STACK 0x3B // level-3 stack the host runs the client's handlers on
#define FIRST_CLIENT_SELECTOR 0x40
#define HOST_DESCRIPTORS 8 // the null descriptor and the seven above
#define CLIENT_DESCRIPTORS 64
#define GDT_ENTRIES (HOST_DESCRIPTORS + CLIENT_DESCRIPTORS)
#define CLIENT_PRIVILEGE 3

// The host's stack, which is also the real-mode stack of every call it makes. A call into real
// mode leaves RM_RESERVE bytes below it to the code it calls before an entry from real mode
// into protected mode may start below.
#define HOST_STACK_BYTES 12288
#define RM_RESERVE 2048
#define RM_MAX_DEPTH 16

// The interrupt stack the client's handlers run on when the host calls them (hardware
// interrupts that arrive in real mode, real-mode callbacks, exception handlers): a block of its
// own in extended memory. Its top INTERRUPT_STACK_BYTES are the stack, the rest below is a
// guard the stack segment's limit keeps out of reach (an expand-down segment), and that the
// host checks for writes after each call on machines that do not enforce the limit.
#define INTERRUPT_STACK_BLOCK 0x10000
#define INTERRUPT_STACK_BYTES 0x2000

// Entry identities pushed by the stubs in front of the interrupt frame.
#define ENTRY_SERVICES 0x031  // INT 31h
#define ENTRY_INTERRUPT 0x100 // + n: interrupt n, hardware or software
#define ENTRY_EXCEPTION 0x200 // + n: processor exception n
#define DEFAULT_STUB_BYTES 4  // the default handlers' level-3 stubs, one per interrupt, in a row
#define CALLBACK_SLOTS 16
#define CALLBACK_STUB_BYTES 8

// Kinds of call into real mode.
#define RM_KIND_IRET 0     // an IRET frame (interrupt, 0300h, 0302h)
#define RM_KIND_FAR_CALL 1 // a far return address only (0301h, the XMS driver)
#define RM_COPY_WORDS 32   // words copied from the protected-mode stack, at most

// The published 50-byte real-mode call structure's fields.
#define RM_EDI 0
#define RM_ESI 4
#define RM_EBP 8
#define RM_EBX 16
#define RM_EDX 20
#define RM_ECX 24
#define RM_EAX 28
#define RM_FLAGS 32
#define RM_ES 34
#define RM_DS 36
#define RM_FS 38
#define RM_GS 40
#define RM_IP 42
#define RM_CS 44
#define RM_SP 46
#define RM_SS 48

// The task state segment's fields the host uses: the stack of level 0.
#define TSS_ESP0 4
#define TSS_SS0 8
#define TSS_BYTES 104

// The client frame's size in bytes (host.h's client_frame).
#define CLIENT_FRAME_BYTES 76
