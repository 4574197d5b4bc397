// HOSTILE.COM's own routines (hostile_clients.cpp): real-mode ones, within the first 64 KiB
// where real mode reaches them at the program's segment, and protected-mode handlers, which
// run on whatever stack the host gives them and reach the program's data through the data
// selector it keeps at a fixed place.
    .section .text.rm, "ax"
    .code16

// Far procedures and an interrupt routine for 0300h-0302h.
    .globl rm_exit_4c08, rm_iret
rm_exit_4c08:
    movw $0x4C08, %ax
    int $0x21
    lretw

rm_iret:
    iretw

    .text
    .code32

// Loads the program's data selector into DS, keeping EAX.
.macro PROGRAM_DS
    pushl %eax
    movw %cs:program_data_selector_value, %ax
    movw %ax, %ds
    popl %eax
.endm

// IRQ 0's handlers.
    .globl pm_irq_exit, pm_irq_no_eoi, pm_irq_deep_stack, pm_irq_count
pm_irq_exit:                        // ends the program from inside the handler: no EOI
    movw %cs:exit_code_in_handler, %ax
    int $0x21

pm_irq_no_eoi:                      // counts and returns, neither EOI nor chain
    pushl %ds
    PROGRAM_DS
    incl handler_calls
    popl %ds
    iretl

// Pushes 13 KiB and takes them back, then counts and goes on to the handler before.
pm_irq_deep_stack:
    pushl %ecx
    movl $(13 * 1024 / 4), %ecx
1:  pushl $0x5A5A5A5A
    loop 1b
    addl $(13 * 1024), %esp
    popl %ecx
pm_irq_count:
    pushl %ds
    PROGRAM_DS
    incl handler_calls
    popl %ds
    ljmpl *%cs:handler_previous

// INT 0Dh's handler: counts.
    .globl pm_count
pm_count:
    pushl %ds
    PROGRAM_DS
    incl handler_calls
    popl %ds
    iretl

// Real-mode callbacks' procedures: DS:ESI the real-mode stack, ES:EDI the call structure.
    .globl pm_callback_exit, pm_callback_real_mode_exit, pm_callback_nest
pm_callback_exit:                   // ends the program from inside the callback
    movw $0x4C09, %ax
    int $0x21

pm_callback_real_mode_exit:         // 0300h INT 21h with the registers of rm_exit_call
    PROGRAM_DS
    pushl %ds
    popl %es
    movl $rm_exit_call, %edi
    movw $0x0300, %ax
    movw $0x21, %bx
    xorl %ecx, %ecx
    int $0x31
    iretl

pm_callback_nest:                   // calls the callback again, through 0301h, without end
    PROGRAM_DS
    pushl %ds
    popl %es
    movl $nest_call, %edi
    movw $0x0301, %ax
    xorl %ecx, %ecx
    int $0x31
    jmp pm_return_to_far_caller     // (never reached: the host stops the nesting)

    .globl pm_callback_iret
pm_callback_iret:                   // returns as an interrupt routine: the flags too
    pushl %eax
    movw 4(%esi), %ax
    movw %ax, %es:32(%edi)
    addw $2, %es:46(%edi)
    popl %eax
    jmp pm_return_to_far_caller

// The exception handler for 0Dh: the program goes on at exception_recovery (C++), on the stack it
// faulted on.
    .globl pm_exception_handler
pm_exception_handler:
    movl $exception_recovery, 12(%esp)
    lretl

// 0009h makes the program's own stack segment read-only: the host's return to the program can
// no longer load SS, and the fault it takes must name this address.
    .globl make_stack_read_only, read_only_stack_resume
make_stack_read_only:
    pushl %ebx
    movw %ss, %bx
    movw %cs, %cx                   // the program's privilege, in the descriptor's DPL bits
    andw $3, %cx
    shlw $5, %cx
    orw $0x4090, %cx                // present, data, read only; 32-bit
    movw $0x0009, %ax
    int $0x31
read_only_stack_resume:
    popl %ebx
    ret

    .data
    .balign 4
    .globl handler_calls, handler_previous, exit_code_in_handler, rm_exit_call, nest_call
handler_calls:
    .long 0
handler_previous:                   // offset, selector
    .long 0, 0
exit_code_in_handler:
    .word 0
    .balign 4
rm_exit_call:
    .skip 50
    .balign 4
nest_call:
    .skip 50

    .section .note.GNU-stack, "", @progbits
