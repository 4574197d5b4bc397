// The DPMI host's fixed layout, shared by its assembly (switch.S, stubs.S) and its C++.
//
// The host runs in protected mode at privilege level 0, and so does its client. Its own four
// selectors share one base, the host's segment x 16: everything is linked at its offset in that
// segment, so one symbol has one offset in real and in protected mode. The client's descriptors
// follow them in the same table.
#pragma once

#define HOST_CODE32 0x08 // 32-bit code, limit 4 GiB
#define HOST_DATA32 0x10 // 32-bit data and stack, limit 4 GiB
#define HOST_CODE16 0x18 // 16-bit code, limit 64 KiB: the way back to real mode
#define HOST_DATA16 0x20 // 16-bit data, limit 64 KiB: real mode keeps the limits loaded last
#define FIRST_CLIENT_SELECTOR 0x28
#define CLIENT_DESCRIPTORS 64
#define GDT_ENTRIES (5 + CLIENT_DESCRIPTORS)

// The host's stack, which is also the real-mode stack of every call it makes. A call into real
// mode leaves RM_RESERVE bytes below it to the code it calls before a protected-mode entry may
// start below; a client's handler called on this stack gets HANDLER_RESERVE.
#define HOST_STACK_BYTES 12288
#define RM_RESERVE 2048
#define HANDLER_RESERVE 1024
#define RM_MAX_DEPTH 16

// Entry identities pushed by the stubs in front of the interrupt frame.
#define ENTRY_SERVICES 0x031  // INT 31h
#define ENTRY_DEFAULT 0x100   // + n: the default protected-mode handler of interrupt n
#define ENTRY_EXCEPTION 0x200 // + n: processor exception n
#define DEFAULT_STUB_BYTES 16 // the default handlers' stubs, one per interrupt, in a row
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
