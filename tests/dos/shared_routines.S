// Routines the 32-bit DOS test programs (DPMIPROB.COM, HOSTILE.COM) share.
    .section .text.rm, "ax"
    .code16

// A far procedure in real mode (within the first 64 KiB, where real mode reaches it at the
// program's segment), for IRQ 0 taken while real-mode code waits: it waits, interrupts on, for
// the BIOS's tick count at 0040:006Ch to move on three times, for at most about 2^26 reads of it;
// AX = how many times it moved.
    .globl rm_wait_for_ticks
rm_wait_for_ticks:
    pushw %ds
    movw $0x40, %ax
    movw %ax, %ds
    xorw %ax, %ax
    movl $0x4000000, %ecx
    movw 0x6C, %bx
    sti
1:  movw 0x6C, %dx
    cmpw %dx, %bx
    je 2f
    movw %dx, %bx
    incw %ax
    cmpw $3, %ax
    je 3f
2:  decl %ecx
    jnz 1b
3:  cli
    popw %ds
    lretw

    .text
    .code32

// The end of a real-mode callback's procedure (DS:ESI the real-mode stack, ES:EDI the call
// structure) that returns to the far call's caller: CS:IP from the stack, SP past them.
    .globl pm_return_to_far_caller
pm_return_to_far_caller:
    pushl %eax
    movw (%esi), %ax
    movw %ax, %es:42(%edi)
    movw 2(%esi), %ax
    movw %ax, %es:44(%edi)
    addw $4, %es:46(%edi)
    popl %eax
    iretl

    .section .note.GNU-stack, "", @progbits
