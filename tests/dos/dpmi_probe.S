// The probe's own routines: real-mode ones (within the first 64 KiB, where real mode reaches
// them at the program's segment) and protected-mode handlers.
    .section .text.rm, "ax"
    .code16

// An interrupt routine that answers AX = 1234h.
    .globl rm_return_1234
rm_return_1234:
    movw $0x1234, %ax
    iretw

// A far procedure that returns its one stack parameter in AX.
    .globl rm_return_parameter
rm_return_parameter:
    pushw %bp
    movw %sp, %bp
    movw 6(%bp), %ax
    popw %bp
    lretw

    .text
    .code32

// INT 66h's protected-mode handler: counts.
    .globl pm_count_software
pm_count_software:
    pushl %ds
    pushl %eax
    movw %cs:program_data_selector_value, %ax
    movw %ax, %ds
    incl software_count
    popl %eax
    popl %ds
    iretl

// IRQ 0's protected-mode handler: counts, then goes on to the handler before it.
    .globl pm_count_timer
pm_count_timer:
    pushl %ds
    pushl %eax
    movw %cs:program_data_selector_value, %ax
    movw %ax, %ds
    incl timer_count
    popl %eax
    popl %ds
    ljmpl *%cs:timer_previous

// A real-mode callback's procedure: DS:ESI the real-mode stack, ES:EDI the call structure. It
// counts and returns to the far call's caller.
    .globl pm_callback
pm_callback:
    pushl %ds
    pushl %eax
    movw %cs:program_data_selector_value, %ax
    movw %ax, %ds
    incl callback_count
    popl %eax
    popl %ds
    jmp pm_return_to_far_caller

// An exception handler (0203h) for the fault of probe_fault: counts, and sends the program on
// past the faulting instruction, with a far return to the host.
    .globl pm_exception_skip
pm_exception_skip:
    pushl %ds
    pushl %eax
    movw %cs:program_data_selector_value, %ax
    movw %ax, %ds
    incl exception_count
    popl %eax
    popl %ds
    movl $probe_fault_resume, 12(%esp)
    lretl

// void probe_fault(): loads a selector past the end of the descriptor table into ES.
    .globl probe_fault
probe_fault:
    pushl %es
    movw $0xFFF8, %ax
    movw %ax, %es
probe_fault_resume:
    popl %es
    ret

    .data
    .balign 4
    .globl exception_count
exception_count:
    .long 0
    .globl software_count, timer_count, callback_count, timer_previous
software_count:
    .long 0
timer_count:
    .long 0
callback_count:
    .long 0
timer_previous:                     // pm_address: offset, selector
    .long 0
    .word 0, 0

    .section .note.GNU-stack, "", @progbits
