// The processor-level pieces of the real-mode platform: INT n with a register image, PUSHF +
// CALL FAR to chain to a handler, and the common interrupt entry behind every code address.
//
// The compiled code is 32-bit code running in a 16-bit segment (g++ -m16): near calls push a
// 32-bit return address, arguments lie in 4-byte slots, EBX ESI EDI EBP are preserved across
// calls, and DS = ES = SS = the program's segment with the direction flag clear.
    .code16
    .text

// void raise_interrupt(byte n, regs& r)
// regs: ax 0, bx 2, cx 4, dx 6, si 8, di 10, bp 12, ds 14, es 16, flags 18.
    .globl _Z15raise_interrupthR4regs
_Z15raise_interrupthR4regs:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es                       // 20 bytes: n at 24(%esp), &r at 28(%esp)
    movl 28(%esp), %esi
    pushl %esi                      // &r, kept for the way back: n now at 28(%esp)
    movzbl 28(%esp), %ebx
    shlw $2, %bx
    xorw %ax, %ax
    movw %ax, %fs
    pushl %fs:(%bx)                 // vector n: offset, then segment
    movw 0(%si), %ax
    movw 2(%si), %bx
    movw 4(%si), %cx
    movw 6(%si), %dx
    movw 10(%si), %di
    movw 12(%si), %bp
    movw 16(%si), %es
    pushw 14(%si)
    movw 8(%si), %si
    popw %ds
    // What INT n does, except that the image's flags stay out of the processor: callers leave
    // them 0, which would leave interrupts off.
    pushfw
    cli
    lcallw *%ss:2(%esp)
    pushfw
    pushw %ds
    pushw %si
    movw %ss, %si
    movw %si, %ds
    movl 10(%esp), %esi             // &r, under si, ds, flags and the vector
    movw %ax, 0(%si)
    movw %bx, 2(%si)
    movw %cx, 4(%si)
    movw %dx, 6(%si)
    movw %di, 10(%si)
    movw %bp, 12(%si)
    movw %es, 16(%si)
    popw 8(%si)
    popw 14(%si)
    popw 18(%si)
    addl $8, %esp
    popw %es
    popw %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    cld
    retl

// void call_interrupt_routine(far_ptr at): PUSHF, CALL FAR; the routine's IRET pops the flags.
    .globl _Z22call_interrupt_routine7far_ptr
_Z22call_interrupt_routine7far_ptr:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es                       // 20 bytes: `at` at 24(%esp)
    pushfw
    lcallw *%ss:26(%esp)
    popw %es
    popw %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    cld
    retl

// Every code address is a stub of the form PUSH dword routine; JMP interrupt_entry. Entered as
// an interrupt (FLAGS, CS, IP on the stack), it saves all registers, loads DS and ES with the
// program's segment (CS: the stubs lie in the program's segment), moves to the private stack
// unless the stack already is the program's (a handler that enables interrupts before it
// returns can then be entered again on the stack it is using), calls the routine, and returns
// with IRET.
    .globl interrupt_entry
interrupt_entry:
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %sp, %bp
    movl 40(%bp), %ecx              // the routine, above 8 bytes of segments and 32 of PUSHAD
    movl %esp, %ebx
    movw %ss, %dx
    cmpw %ax, %dx
    je 1f
    movw %ax, %ss                   // interrupts stay off until after the next instruction
    movl $interrupt_stack_top, %esp
    jmp 2f
1:  movzwl %sp, %esp
2:  pushl %ebx
    pushw %dx
    cld
    calll *%ecx
    incw routine_returns
    popw %dx
    popl %ebx
    movw %dx, %ss
    movl %ebx, %esp
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    addw $4, %sp
    iretw

    .bss
    .balign 4
interrupt_stack:
    .skip 2048
interrupt_stack_top:
    .globl routine_returns
routine_returns:
    .skip 2

    .section .note.GNU-stack, "", @progbits
