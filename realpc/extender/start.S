// The start of a 32-bit DOS program, a .COM file. In real mode: the processor must be a 386 or
// later, DOS must have given the program room for all of it, its zeroed data is cleared and its
// block cut to its size. Then a DPMI host: the one INT 2Fh AX=1687h names, if one answers, else
// the kit's own, linked into the program (only where the processor is really in real mode: in
// virtual 8086 mode the machine belongs to a memory manager, and only a host of its own can run
// the program). The host's mode switch makes the program a 32-bit client in 16-bit protected
// mode; there it takes three descriptors from the host, all with the program's base (its segment
// x 16): a 32-bit code and a 32-bit data segment of its size, and its stack, an expand-down
// segment whose limit is the stack's bottom, so that a stack that overflows faults (on a 386;
// data segment limits are what it raises, never lowers) rather than running into the program's
// data, the host and DOS. It goes on in 32-bit code, on that stack, to main.
//
// A start that cannot go on writes one line and exits with code 254 (8 when DOS has too little
// memory for the program, as DOS's own error 8).
#include "realpc/dpmi/layout.h"
#include "realpc/dpmi/real_mode_start.inc"

#define DOS_INTERRUPT 0x21
#define DOS_PRINT 0x09
#define DOS_RESIZE 0x4A
#define DOS_ALLOCATE 0x48
#define DOS_EXIT 0x4C
#define DPMI_GET_ENTRY 0x1687
#define DPMI_INTERRUPT 0x31
#define EXIT_NO_MEMORY 8
#define EXIT_CANNOT_START 254

    .code16
    .section .startup, "ax"
    .globl _start
_start:
    cld
    CHECK_386 .Lnot_386

    // Word 2 of the PSP: the first segment past the memory DOS gave the program.
    movw %cs, %ax
    movw 2, %bx
    subw %ax, %bx
    cmpw $__program_paragraphs, %bx
    jb .Lno_memory
    movw $start_stack_top, %sp
    CLEAR_ZEROED_DATA               // the start's stack lies in it; nothing is on it yet
    movw %cs, %ax
    movw %ax, %es
    movw $__program_paragraphs, %bx
    movb $DOS_RESIZE, %ah
    int $DOS_INTERRUPT
    movw %cs, psp_segment

    movw $DPMI_GET_ENTRY, %ax
    int $MULTIPLEX_INTERRUPT
    testw %ax, %ax
    jnz .Lno_host_answers
    testb $1, %bl
    jz .Lhost_16_bit_only
    movw %di, host_entry
    movw %es, host_entry + 2
    movw %si, host_paragraphs
    jmp .Lenter
.Lno_host_answers:
    CHECK_BARE_MACHINE .Lvirtual_8086, .Lno_xms
    movw $host_mode_switch_entry, host_entry
    movw %cs, host_entry + 2
    movw $0, host_paragraphs

.Lenter:
    // The host's private data, if it wants any, from DOS.
    movw host_paragraphs, %bx
    testw %bx, %bx
    jz 1f
    movb $DOS_ALLOCATE, %ah
    int $DOS_INTERRUPT
    jc .Lno_memory
    movw %ax, %es
1:  movw $1, %ax                    // a 32-bit client
    cli
    lcallw *host_entry
    jc .Lrefused

    // 16-bit protected mode: CS, DS, SS selectors for the program's segment, ES for its PSP.
    movzwl %sp, %esp
    movw %cs, %ax
    andw $3, %ax
    shlw $5, %ax
    movw %ax, descriptor_privilege   // the privilege the host runs the program at
    xorw %ax, %ax
    movw $3, %cx
    int $DPMI_INTERRUPT
    jc .Lno_descriptors
    movw %ax, program_code_selector_value
    movw %ax, %bx
    movw $0x0003, %ax
    int $DPMI_INTERRUPT
    movw %ax, %dx
    addw %dx, %bx
    movw %bx, program_data_selector_value
    addw %dx, %bx
    movw %bx, program_stack_selector_value
    movw program_code_selector_value, %bx
    movb $0x9A, %cl                 // present, code, readable
    movl $__program_end - 1, %edi
    call make_segment
    jc .Lno_descriptors
    movw program_data_selector_value, %bx
    movb $0x92, %cl                 // present, data, writable
    call make_segment
    jc .Lno_descriptors
    movw program_stack_selector_value, %bx
    movb $0x96, %cl                 // present, data, writable, expand-down: above the limit
    movl $program_stack_bottom - 1, %edi
    call make_segment
    jc .Lno_descriptors
    movw %es, psp_selector_value
    movzwl program_code_selector_value, %eax
    pushl %eax
    pushl $start32
    lretl

// BX the selector, CL its type, EDI its limit: base = the program's segment x 16, 32-bit (for
// the stack: offsets up to 4 GiB above the limit, ESP its pointer), the privilege of the
// program's code. Carry set if the host refused.
make_segment:
    orb descriptor_privilege, %cl
    movb $0x40, %ch                 // 32-bit default operand size, byte granularity
    movw $0x0009, %ax
    int $DPMI_INTERRUPT
    jc 1f
    movzwl psp_segment, %edx
    shll $4, %edx
    movl %edx, %ecx
    shrl $16, %ecx
    movw $0x0007, %ax
    int $DPMI_INTERRUPT
    jc 1f
    movl %edi, %edx
    movl %edx, %ecx
    shrl $16, %ecx
    movw $0x0008, %ax
    int $DPMI_INTERRUPT
1:  retw

.macro REFUSE text, code
    movw $\text, %dx
    movb $\code, %al
    jmp .Lrefuse_in_real_mode
.endm
.Lnot_386:           REFUSE text_not_386, EXIT_CANNOT_START
.Lno_memory:         REFUSE text_no_memory, EXIT_NO_MEMORY
.Lvirtual_8086:      REFUSE text_virtual_8086, EXIT_CANNOT_START
.Lno_xms:            REFUSE text_no_xms, EXIT_CANNOT_START
.Lhost_16_bit_only:  REFUSE text_host_16_bit, EXIT_CANNOT_START
.Lrefused:           REFUSE text_refused, EXIT_CANNOT_START
.Lrefuse_in_real_mode:
    pushw %ax
    movw %cs, %ax
    movw %ax, %ds
    movb $DOS_PRINT, %ah
    int $DOS_INTERRUPT
    popw %ax
    movb $DOS_EXIT, %ah
    int $DOS_INTERRUPT

// In protected mode DOS is reached through the host's 0300h, with the text in the PSP's segment.
.Lno_descriptors:
    movl $text_no_descriptors, refusal_call + RM_EDX
    movl $(DOS_PRINT << 8), refusal_call + RM_EAX
    movw psp_segment, %ax
    movw %ax, refusal_call + RM_DS
    pushw %ds
    popw %es
    movw $refusal_call, %di
    movzwl %di, %edi
    movw $0x0300, %ax
    movw $DOS_INTERRUPT, %bx
    xorw %cx, %cx
    int $DPMI_INTERRUPT
    movw $(DOS_EXIT << 8 | EXIT_CANNOT_START), %ax
    int $DOS_INTERRUPT

text_not_386:
    .ascii "This program needs a 386 or later.\r\n$"
text_no_memory:
    .ascii "Not enough memory for this program.\r\n$"
text_virtual_8086:
    .ascii "The processor runs in virtual 8086 mode and no DPMI host answers: load one first.\r\n$"
text_no_xms:
    .ascii "This program needs an XMS driver (HIMEM.SYS).\r\n$"
text_host_16_bit:
    .ascii "The DPMI host runs 16-bit programs only.\r\n$"
text_refused:
    .ascii "The DPMI host refused to run this program.\r\n$"
text_no_descriptors:
    .ascii "The DPMI host gave no descriptors for this program.\r\n$"

// --- 32-bit protected mode ------------------------------------------------------------------------
    .text
    .code32
start32:
    movw %cs:program_data_selector_value, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %cs:program_stack_selector_value, %ax
    movw %ax, %ss
    movl $program_stack_top, %esp
    xorl %eax, %eax
    movw %ax, %fs
    movw %ax, %gs
    movw $0x0901, %ax               // interrupts on for the program
    int $DPMI_INTERRUPT
    call extender_arguments         // C++: argc in EAX, argv in EDX
    pushl %edx
    pushl %eax
    call main
    movb $DOS_EXIT, %ah
    int $DOS_INTERRUPT
1:  jmp 1b

    .section .data.rm, "aw"
    .balign 4
    .globl psp_segment, program_code_selector_value, program_data_selector_value
    .globl psp_selector_value
refusal_call:
    .skip 50
psp_segment:
    .word 0
program_code_selector_value:
    .word 0
program_data_selector_value:
    .word 0
program_stack_selector_value:
    .word 0
psp_selector_value:
    .word 0
descriptor_privilege:
    .word 0
host_entry:
    .word 0, 0
host_paragraphs:
    .word 0

    .section .bss.rm, "aw", @nobits
    .balign 16
start_stack:
    .skip 512
start_stack_top:

    .bss
    .balign 16
program_stack_bottom:
    .skip 65536
program_stack_top:

    .section .note.GNU-stack, "", @progbits
