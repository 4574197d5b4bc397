// The DPMI host's protected-mode entries and the way from the host to its client and back: the
// interrupt descriptor table's stubs, the one common entry into the host's C++, the return
// from it, calls of the client's code at level 3 (upcalls), and the level-3 stubs of the host's
// that the client's code reaches (the default handlers, the way back from an upcall).
//
// The client runs at level 3, so an interrupt or exception there makes the processor load the
// host's stack from the task state segment and push the client's SS, ESP, EFLAGS, CS and EIP on
// it (and for some exceptions an error code below them). Each stub puts two dwords below that:
// an error code (the processor's, or 0) and an entry identity.
//
// Vectors 08h-0Fh are both IRQs 0-7 (the master PIC at 08h, as the BIOS set it up) and
// exceptions 8-15. The stubs ask the PIC: the IRQ's bit set in its in-service register means the
// interrupt is that IRQ; otherwise it is the exception. Vector 0Fh without that bit is a spurious
// IRQ 7, since the processor never raises exception 15. Vectors 10h-1Fh are never exceptions
// here (no numeric-error reporting, no alignment checks, no machine checks enabled), so every
// vector from 10h on is a hardware or software interrupt. A software interrupt never reaches the
// stub of a vector the hardware also raises: those gates let only level 0 use INT n
// (interrupts.cpp), and the client's INT n there is a general protection fault the host takes
// for the interrupt it was.
#include "realpc/dpmi/layout.h"

#define PIC_COMMAND_PORT 0x20
#define PIC_READ_IRR 0x0A
#define PIC_READ_ISR 0x0B

    .text
    .code32

// host_entry's frame: GS FS ES DS (dwords), the PUSHAD block, identity, error code, EIP CS
// EFLAGS, and from level 3 ESP SS: one client_frame (host.h), which host_entry may change.
    .globl host_pm_entry
host_pm_entry:
    pushal
    pushl %ds
    pushl %es
    pushl %fs
    pushl %gs
    movl $HOST_DATA32, %eax
    movw %ax, %ds
    movw %ax, %es
    cld
    pushl %esp
    call host_entry                 // C++: host_entry(client_frame&)
    addl $4, %esp
// The frame at ESP, back to where it names. The segment registers and the IRET may fault on
// a selector the client spoilt; a fault between here and host_return_end is the client's.
    .globl host_return_to_client, host_return_end
host_return_to_client:
    popl %gs
    popl %fs
    popl %es
    popl %ds
    popal
    addl $8, %esp
    iretl
host_return_end:

// void host_upcall(client_frame& state): runs client code at level 3 from `state` (its
// registers, CS:EIP, EFLAGS and SS:ESP) until it comes back through ring3_return. Entries from
// level 3 meanwhile land on the host's stack below this call, and host_upcall_resume, called
// from the entry through ring3_return, returns from it; the caller finds the registers the
// client came back with in `state` (host_entry copies them there).
    .globl host_upcall, host_upcall_resume
host_upcall:
    pushal
    pushl host_tss + TSS_ESP0
    pushl upcall_esp
    movl %esp, upcall_esp
    movl %esp, host_tss + TSS_ESP0
    movl 44(%esp), %esi             // &state, above the two saved dwords, PUSHAD and the return
    subl $CLIENT_FRAME_BYTES, %esp
    movl %esp, %edi
    movl $(CLIENT_FRAME_BYTES / 4), %ecx
    rep movsl
    jmp host_return_to_client

host_upcall_resume:
    movl upcall_esp, %esp
    popl upcall_esp
    popl host_tss + TSS_ESP0
    popal
    ret

// Whether IRQ `irq` of the master PIC is in service: ZF clear if so. Keeps EAX.
.macro IRQ_IN_SERVICE irq
    pushl %eax
    movb $PIC_READ_ISR, %al
    outb %al, $PIC_COMMAND_PORT
    inb $PIC_COMMAND_PORT, %al
    movb %al, %ah
    movb $PIC_READ_IRR, %al
    outb %al, $PIC_COMMAND_PORT
    testb $(1 << \irq), %ah
    popl %eax
.endm

.macro EXCEPTION n, has_code
    .if \has_code == 0
    pushl $0
    .endif
    pushl $(ENTRY_EXCEPTION + \n)
    jmp host_pm_entry
.endm

.macro INTERRUPT n
    pushl $0
    pushl $(ENTRY_INTERRUPT + \n)
    jmp host_pm_entry
.endm

// Vector n of 8-15: the IRQ n - 8, or exception n, or (15) a spurious IRQ 7.
.macro SHARED n, has_code
    IRQ_IN_SERVICE (\n - 8)
    jz 1f
    INTERRUPT \n
1:
    .if \n == 15
    iretl
    .else
    EXCEPTION \n, \has_code
    .endif
.endm

// One stub per vector; idt_stub_table holds their addresses, in vector order.
.macro IDT_STUB n
idt_stub_\n:
    .if \n == 2                     // NMI: the real-mode handler's
    INTERRUPT \n
    .elseif \n < 8
    EXCEPTION \n, 0
    .elseif \n == 8 || (\n >= 10 && \n <= 14)
    SHARED \n, 1
    .elseif \n < 16
    SHARED \n, 0
    .elseif \n == ENTRY_SERVICES
    pushl $0
    pushl $ENTRY_SERVICES
    jmp host_pm_entry
    .else
    INTERRUPT \n
    .endif
.endm
.macro IDT_TABLE_ENTRY n
    .long idt_stub_\n
.endm

    .altmacro
    .set vector, 0
    .rept 256
    IDT_STUB %vector
    .set vector, vector + 1
    .endr

    .section .rodata
    .balign 4
    .globl idt_stub_table
idt_stub_table:
    .set vector, 0
    .rept 256
    IDT_TABLE_ENTRY %vector
    .set vector, vector + 1
    .endr
    .noaltmacro
    .text

// --- Level 3: the host's code the client runs, through HOST_USER_CODE -------------------------
// The default protected-mode handler of interrupt n, at default_handlers + DEFAULT_STUB_BYTES n,
// is entered as the client's handlers are, with an IRET frame on the stack in use: the host
// does the interrupt's work on its INT 31h (which it knows by the address it came from), and the
// IRET goes back to the interrupted code.
    .balign DEFAULT_STUB_BYTES
    .globl default_handlers
default_handlers:
    .rept 256
    int $0x31
    iretl
    .balign DEFAULT_STUB_BYTES
    .endr

// Where the client's code that the host called returns to: an interrupt handler with IRET, an
// exception handler with a far return, a callback's procedure with IRET.
    .globl ring3_return
ring3_return:
    int $0x31
    jmp ring3_return

// The default exception handler that 0202h names: reached by a handler of the client's that
// goes on to it, it ends the client with the exception's line.
    .globl default_exception_handler
default_exception_handler:
    int $0x31
    jmp default_exception_handler

    .bss
    .balign 16
    .globl host_tss
host_tss:
    .skip TSS_BYTES
    .balign 4
upcall_esp:                         // the host's stack pointer of the innermost upcall
    .skip 4

    .section .note.GNU-stack, "", @progbits
