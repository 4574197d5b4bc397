// The DPMI host's protected-mode entries: the interrupt descriptor table's stubs, the default
// handlers' stubs, and the common entry into the host's C++.
//
// The client runs at privilege level 0, so an interrupt or exception leaves its frame (EIP, CS,
// EFLAGS, and for some exceptions an error code below them) on the stack in use. Each stub puts
// two dwords below the frame: an error code (the processor's, or 0) and an entry identity.
//
// Vectors 08h-0Fh are both IRQs 0-7 (the master PIC at 08h, as the BIOS set it up) and
// exceptions 8-15. The stubs ask the PIC: the IRQ's bit set in its in-service register means the
// interrupt is that IRQ; otherwise it is the exception. Vector 0Fh without that bit is a spurious
// IRQ 7, since the processor never raises exception 15. Vectors 10h-1Fh are never exceptions
// here (no numeric-error reporting, no alignment checks at level 0, no machine checks enabled),
// so every vector from 10h on is a hardware or software interrupt.
#include "realpc/dpmi/layout.h"

#define PIC_COMMAND_PORT 0x20
#define PIC_READ_IRR 0x0A
#define PIC_READ_ISR 0x0B

    .text
    .code32

// host_entry's frame: GS FS ES DS (dwords), the PUSHAD block, identity, error code, EIP CS EFLAGS.
// On a stack other than the host's, the host moves to its own stack (at host_sp) for the C++ and
// back after it.
    .globl host_pm_entry
host_pm_entry:
    pushal
    pushl %ds
    pushl %es
    pushl %fs
    pushl %gs
    movl %esp, %ebx
    movw %ss, %cx
    movl $HOST_DATA32, %eax
    movw %ax, %ds
    movw %ax, %es
    cmpw %ax, %cx
    je 1f
    movw %ax, %ss
    movl host_sp, %esp
1:  movzwl %cx, %ecx
    pushl %ecx
    pushl %ebx
    cld
    call host_entry                 // C++: host_entry(dword esp, dword ss)
    popl %ebx
    popl %ecx
    movw %cx, %ss
    movl %ebx, %esp
    popl %gs
    popl %fs
    popl %es
    popl %ds
    popal
    addl $8, %esp
    iretl

// Hands interrupt n on to the protected-mode vector pm_vectors[n] with the frame as it came:
// the two dwords below the frame become the far address that LRET jumps to.
dispatch:                           // [n][0][EIP]
    pushl %eax
    pushl %ebx
    pushl %ds
    movl $HOST_DATA32, %eax
    movw %ax, %ds
    movl 12(%esp), %ebx
    movl pm_vectors(,%ebx,8), %eax
    movl %eax, 12(%esp)
    movzwl pm_vectors + 4(,%ebx,8), %eax
    movl %eax, 16(%esp)
    popl %ds
    popl %ebx
    popl %eax
    lretl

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
    pushl $\n
    jmp dispatch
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

// The default protected-mode handlers: interrupt n's at default_handlers + 16n.
    .balign DEFAULT_STUB_BYTES
    .globl default_handlers
default_handlers:
    .set vector, 0
    .rept 256
    .balign DEFAULT_STUB_BYTES
    pushl $0
    pushl $(ENTRY_DEFAULT + vector)
    jmp host_pm_entry
    .set vector, vector + 1
    .endr

    .section .note.GNU-stack, "", @progbits
