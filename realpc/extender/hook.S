// The chained interrupt hook's wrappers. Each is entered as a protected-mode interrupt handler
// (an IRET frame on the stack in use); it saves the registers, loads the program's data
// selector, moves to its own stack and calls the handler, then moves back and jumps on to the
// handler that was in the vector before. While its stack is in use, a further interrupt skips
// the handler and goes straight on. The slots' records are filled in by extender.cpp.
#define HOOK_SLOTS 4
#define HOOK_HANDLER 0
#define HOOK_PREVIOUS_OFFSET 4
#define HOOK_PREVIOUS_SELECTOR 8
#define HOOK_BUSY 12
#define HOOK_SAVED_ESP 16
#define HOOK_SAVED_SS 20
#define HOOK_STACK_TOP 24
#define HOOK_RECORD_BYTES 32

    .text
    .code32
    .balign 16
    .globl hook_wrappers
hook_wrappers:                      // wrapper i at hook_wrappers + 16i
    .irp i, 0, 1, 2, 3
    .balign 16
    pushl $0
    pushl $\i
    jmp hook_common
    .endr

hook_common:                        // [i][0][EIP][CS][EFLAGS]
    pushl %eax
    pushl %ds
    movw %cs:program_data_selector_value, %ax
    movw %ax, %ds
    movl 8(%esp), %eax
    shll $5, %eax
    addl $hook_records, %eax
    btsl $0, HOOK_BUSY(%eax)
    jc 1f
    pushl %ecx
    pushl %edx
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %ebp
    pushl %es
    pushl %fs
    pushl %gs
    movl %esp, HOOK_SAVED_ESP(%eax)
    movw %ss, HOOK_SAVED_SS(%eax)
    movw %ds, %cx
    movw %cx, %ss
    movl HOOK_STACK_TOP(%eax), %esp
    movw %cx, %es
    pushl %eax
    cld
    call *HOOK_HANDLER(%eax)
    popl %eax
    lss HOOK_SAVED_ESP(%eax), %esp
    popl %gs
    popl %fs
    popl %es
    popl %ebp
    popl %edi
    popl %esi
    popl %ebx
    popl %edx
    popl %ecx
    movl $0, HOOK_BUSY(%eax)
1:  // The two dwords below the frame become the previous handler's address, for LRET.
    pushl HOOK_PREVIOUS_OFFSET(%eax)
    popl 8(%esp)
    pushl HOOK_PREVIOUS_SELECTOR(%eax)
    popl 12(%esp)
    popl %ds
    popl %eax
    lretl

    .bss
    .balign 4
    .globl hook_records
hook_records:
    .skip HOOK_SLOTS * HOOK_RECORD_BYTES

    .section .note.GNU-stack, "", @progbits
