// The DPMI host's switches between real and protected mode, and every path that crosses them:
// the entry that makes a real-mode program a protected-mode client at level 3, calls from
// protected mode into real-mode code, hardware interrupts that arrive in real mode for a
// protected-mode handler, real-mode callbacks, the client's process ending in real mode, and
// the way out to DOS.
//
// All of it lies in .text.rm, within the first 64 KiB of the host's segment, as do the data that
// real-mode code reads (.data.rm, .bss.rm). The switches run with interrupts disabled. Real
// mode uses the host's stack where protected mode left it: SS = the host's segment there, and
// HOST_DATA32 has the same base, so SP and ESP name the same bytes.
#include "realpc/dpmi/layout.h"

#define CR0_PE 1
#define EFLAGS_CLEAR 0x0002 // reserved bit 1 only: no NT (an IRET would be a task return), IF off
#define TRAP_FLAG 0x0100
#define XMS_INTERRUPT 0x2F
#define XMS_INSTALLED_CHECK 0x4300
#define XMS_INSTALLED 0x80
#define XMS_GET_ENTRY 0x4310
#define XMS_LOCAL_ENABLE_A20 0x05
#define DOS_INTERRUPT 0x21
#define DOS_GET_PSP 0x62
#define DOS_EXIT 0x4C
#define DOS_END 0x00
#define DOS_KEEP 0x31
#define DOS_END_INTERRUPT 0x20
#define DOS_KEEP_INTERRUPT 0x27
#define TSS_BUSY 0x02          // in the TSS descriptor's type: 9 available, 0Bh busy
#define IOPL_3 0x3000

// From 32-bit protected mode on the host's stack to real mode: CS, DS, ES, FS, GS and SS = the
// host's segment, SP as ESP was. Every segment register gets a 64 KiB limit first, which real
// mode keeps. Clobbers EAX.
.macro TO_REAL
    ljmp $HOST_CODE16, $.Lcode16\@
    .code16
.Lcode16\@:
    movw $HOST_DATA16, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %fs
    movw %ax, %gs
    movw %ax, %ss
    movl %cr0, %eax
    andb $~CR0_PE, %al
    movl %eax, %cr0
    pushw host_segment
    pushw $.Lreal\@
    lretw
.Lreal\@:
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %fs
    movw %ax, %gs
    movw %ax, %ss
    lidtl %cs:real_mode_idt
.endm

// From real mode (SS:SP on the host's stack) to 32-bit protected mode: the host's descriptor
// tables loaded again (real-mode code may have changed the registers), every data segment
// register HOST_DATA32, ESP = SP, EFLAGS cleared, and (task=1) the task register loaded, whose
// task state segment names the host's stack for entries from level 3. Clobbers EAX.
.macro TO_PROTECTED task=1
    lgdtl %cs:gdt_register
    lidtl %cs:idt_register
    movl %cr0, %eax
    orb $CR0_PE, %al
    movl %eax, %cr0
    .byte 0x66, 0xEA                // JMP FAR ptr16:32
    .long .Lpm\@
    .word HOST_CODE32
    .code32
.Lpm\@:
    movl $HOST_DATA32, %eax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %fs
    movw %ax, %gs
    movw %ax, %ss
    movzwl %sp, %esp
    pushl $EFLAGS_CLEAR
    popfl
    .if \task
    LOAD_TASK_REGISTER
    .endif
.endm

// LTR refuses a busy task state segment and marks the one it loads busy: the descriptor's type
// goes back to available first.
.macro LOAD_TASK_REGISTER
    andb $~TSS_BUSY, host_gdt + HOST_TSS + 5
    movw $HOST_TSS, %ax
    ltr %ax
.endm

// Loads the registers of the real-mode call structure rm_regs (DS = the host's segment on the
// way in): ES, FS, GS, the general registers, then DS.
.macro LOAD_RM_REGS
    .code16
    movw rm_regs + RM_ES, %es
    movw rm_regs + RM_FS, %fs
    movw rm_regs + RM_GS, %gs
    movl rm_regs + RM_EAX, %eax
    movl rm_regs + RM_EBX, %ebx
    movl rm_regs + RM_ECX, %ecx
    movl rm_regs + RM_EDX, %edx
    movl rm_regs + RM_ESI, %esi
    movl rm_regs + RM_EDI, %edi
    movl rm_regs + RM_EBP, %ebp
    movw %cs:rm_regs + RM_DS, %ds
.endm

// Stores the real-mode registers into rm_regs, flags from the top of the stack (popped).
.macro STORE_RM_REGS
    .code16
    movl %eax, %cs:rm_regs + RM_EAX
    movl %ebx, %cs:rm_regs + RM_EBX
    movl %ecx, %cs:rm_regs + RM_ECX
    movl %edx, %cs:rm_regs + RM_EDX
    movl %esi, %cs:rm_regs + RM_ESI
    movl %edi, %cs:rm_regs + RM_EDI
    movl %ebp, %cs:rm_regs + RM_EBP
    movw %ds, %cs:rm_regs + RM_DS
    movw %es, %cs:rm_regs + RM_ES
    movw %fs, %cs:rm_regs + RM_FS
    movw %gs, %cs:rm_regs + RM_GS
    popw %cs:rm_regs + RM_FLAGS
.endm

    .section .text.rm, "ax"

// --- The client's way in ---------------------------------------------------------------------
// The mode switch entry that INT 2Fh AX=1687h names (or the built-in host hands over), called
// FAR from real mode with AX bit 0 set for a 32-bit client. It returns in protected mode at
// level 3 with CS, DS and SS selectors for the caller's segments (64 KiB limits, 16-bit), ES a
// selector for its PSP, carry clear, the other registers as they were. Carry set: refused, still
// in real mode.
    .code16
    .globl host_mode_switch_entry
host_mode_switch_entry:
    pushfw
    cli
    cmpb $0, %cs:client_active
    jne .Lrefuse
    testb $1, %al
    jz .Lrefuse
    popw %cs:caller_flags
    popw %cs:caller_regs + RM_IP     // the far return address: the client goes on there
    popw %cs:caller_regs + RM_CS
    movl %eax, %cs:caller_regs + RM_EAX
    movl %ebx, %cs:caller_regs + RM_EBX
    movl %ecx, %cs:caller_regs + RM_ECX
    movl %edx, %cs:caller_regs + RM_EDX
    movl %esi, %cs:caller_regs + RM_ESI
    movl %edi, %cs:caller_regs + RM_EDI
    movl %ebp, %cs:caller_regs + RM_EBP
    movw %ds, %cs:caller_regs + RM_DS
    movw %es, %cs:caller_regs + RM_ES
    movw %ss, %cs:caller_regs + RM_SS
    movw %sp, %cs:caller_regs + RM_SP
    movw $XMS_INSTALLED_CHECK, %ax  // an XMS driver, for A20 and extended memory
    int $XMS_INTERRUPT
    cmpb $XMS_INSTALLED, %al
    jne .Lno_a20
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %ss
    movl $host_stack_top, %esp
    movw %ax, host_segment
    movw $XMS_GET_ENTRY, %ax
    int $XMS_INTERRUPT
    movw %bx, xms_entry
    movw %es, xms_entry + 2
    movb $XMS_LOCAL_ENABLE_A20, %ah
    lcallw *xms_entry
    cmpw $1, %ax
    jne .Lno_a20
    movb $DOS_GET_PSP, %ah
    int $DOS_INTERRUPT
    movw %bx, client_psp
    // The host's four descriptors, from their templates, with the host's segment as base
    // (host_client_start makes the others).
    movzwl host_segment, %edx
    shll $4, %edx
    leal host_gdt(%edx), %eax
    movl %eax, gdt_register + 2
    movw $host_gdt + 8, %di
    movw $host_descriptors, %si
    movw $4, %cx
1:  movl %cs:(%si), %eax
    movl %eax, (%di)
    movl %cs:4(%si), %eax
    movl %eax, 4(%di)
    movw %dx, 2(%di)
    movl %edx, %eax
    shrl $16, %eax
    movb %al, 4(%di)
    addw $8, %si
    addw $8, %di
    loop 1b
    TO_PROTECTED task=0
    movl %esp, host_sp
    cld
    call host_client_start           // C++: the descriptors, IDT, vectors; false: refused
    testb %al, %al
    jz .Lstart_refused
    LOAD_TASK_REGISTER
    lidtl idt_register
    // To level 3 on the client's stack as the far return left it: an IRET to an outer level
    // pops SS:ESP too. The host's stack is empty while the client runs.
    movl $host_stack_top, %esp
    movzwl client_ss_selector, %eax
    pushl %eax
    movzwl caller_regs + RM_SP, %eax
    pushl %eax
    movzwl caller_flags, %eax
    andl $~(1 | 0x4000 | 0x3000 | TRAP_FLAG), %eax   // carry, NT, IOPL, TF clear
    orl $IOPL_3, %eax                // the client's IN, OUT, CLI and STI
    pushl %eax
    movzwl client_cs_selector, %eax
    pushl %eax
    movzwl caller_regs + RM_IP, %eax
    pushl %eax
    movw client_psp_selector, %es
    xorl %eax, %eax
    movw %ax, %fs
    movw %ax, %gs
    movl caller_regs + RM_EAX, %eax
    movl caller_regs + RM_EBX, %ebx
    movl caller_regs + RM_ECX, %ecx
    movl caller_regs + RM_EDX, %edx
    movl caller_regs + RM_ESI, %esi
    movl caller_regs + RM_EDI, %edi
    movl caller_regs + RM_EBP, %ebp
    movw client_ds_selector, %ds
    iretl

.Lstart_refused:                    // host_client_start has undone its part and A20's
    TO_REAL
    jmp .Lno_a20

    .code16
.Lno_a20:                           // the caller's stack and registers back, carry set
    movw %cs:caller_regs + RM_SS, %ss
    movw %cs:caller_regs + RM_SP, %sp
    movl %cs:caller_regs + RM_EAX, %eax
    movl %cs:caller_regs + RM_EBX, %ebx
    movl %cs:caller_regs + RM_ECX, %ecx
    movl %cs:caller_regs + RM_EDX, %edx
    movl %cs:caller_regs + RM_ESI, %esi
    movl %cs:caller_regs + RM_EDI, %edi
    movl %cs:caller_regs + RM_EBP, %ebp
    movw %cs:caller_regs + RM_ES, %es
    movw %cs:caller_regs + RM_DS, %ds
    pushw %cs:caller_regs + RM_CS
    pushw %cs:caller_regs + RM_IP
    pushw %cs:caller_flags
.Lrefuse:
    popfw
    stc
    lretw

// --- Calls into real mode ----------------------------------------------------------------------
// void host_real_mode_call(): runs the real-mode code that rm_target, rm_kind and rm_regs
// describe and leaves its registers and flags in rm_regs. The code runs with interrupts and
// the trap flag clear on the stack rm_regs names, or on the host's own when that is 0:0, below
// RM_COPY words copied from rm_copy_words; an IRET frame holds rm_regs' flags without TF.
    .code32
    .globl host_real_mode_call
host_real_mode_call:
    pushal
    pushl host_sp
    leal -RM_RESERVE(%esp), %eax
    movl %eax, host_sp
    cli
    movzbl rm_depth, %ebx
    movw %sp, rm_return_sp(,%ebx,2)
    incb rm_depth
    TO_REAL
    movw rm_regs + RM_SS, %ax
    movw rm_regs + RM_SP, %dx
    movw %ax, %bx
    orw %dx, %bx
    jz 1f
    movw %ax, %ss
    movw %dx, %sp
1:  movzwl rm_copy_count, %ecx
2:  jcxz 3f
    decw %cx
    pushw rm_copy_words(,%ecx,2)
    jmp 2b
3:  cmpb $RM_KIND_FAR_CALL, rm_kind
    je 4f
    movw rm_regs + RM_FLAGS, %ax
    andw $~TRAP_FLAG, %ax
    pushw %ax
4:  pushw %cs
    pushw $.Lrm_call_return
    LOAD_RM_REGS
    ljmpw *%cs:rm_target

.Lrm_call_return:
    pushfw
    cli
    STORE_RM_REGS
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %ss
    decb rm_depth
    movzbl rm_depth, %ebx
    movw rm_return_sp(,%ebx,2), %sp
    TO_PROTECTED
    popl host_sp
    popal
    ret

// --- Hardware interrupts in real mode ------------------------------------------------------------
// The hooked real-mode vectors of the IRQs point here, one stub each. Without a protected-mode
// handler of the client's, the interrupt goes on to the vector's previous handler; with one, the
// host switches to protected mode, runs it at level 3 on the interrupt stack, and returns to the
// interrupted real-mode code.
    .code16
.macro RM_IRQ_STUB vector
    pushw $0
    pushw $\vector
    jmp rm_irq_common
.endm
    .balign 8
    .globl rm_irq_stubs
rm_irq_stubs:
    .irp v, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77
    .balign 8
    RM_IRQ_STUB \v
    .endr

rm_irq_common:                      // [vector][0][ip][cs][flags]
    pushw %bp
    movw %sp, %bp
    pushl %eax
    pushl %ebx
    movzwl 2(%bp), %ebx
    movl %cs:pm_vectors(,%ebx,8), %eax
    cmpw $HOST_USER_CODE, %cs:pm_vectors + 4(,%ebx,8)
    jne 1f
    leal default_handlers(,%ebx,DEFAULT_STUB_BYTES), %ebx
    cmpl %ebx, %eax
    jne 1f
    movzwl 2(%bp), %ebx             // the default: on to the previous real-mode handler
    movl %cs:rm_previous(,%ebx,4), %eax
    movl %eax, 2(%bp)
    popl %ebx
    popl %eax
    popw %bp
    lretw
1:  popl %ebx
    popl %eax
    popw %bp
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movw %sp, %bp
    movzwl 40(%bp), %esi            // the vector, above 8 bytes of segments and 32 of PUSHAD
    movw %ss, %dx
    movw %sp, %bx
    movw %cs, %ax
    cmpw %ax, %dx
    je 2f
    movw %ax, %ss
    movw %cs:host_sp, %sp
2:  pushw %dx
    pushw %bx
    TO_PROTECTED
    pushl %esi
    cld
    call host_real_mode_irq         // C++: the client's handler, at level 3
    addl $4, %esp
    TO_REAL
    popw %bx
    popw %dx
    movw %dx, %ss
    movw %bx, %sp
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    addw $4, %sp
    iretw

// --- Real-mode callbacks -------------------------------------------------------------------------
// A real-mode callback address is one of these stubs. Called from real mode, it keeps the
// caller's registers in rm_regs, runs host_callback (C++), which hands them to the client's
// procedure and takes back what it left, and resumes real mode with those registers, at CS:IP
// with SS:SP as the procedure set them.
.macro CALLBACK_STUB slot
    pushw $\slot
    jmp rm_callback_common
.endm
    .balign CALLBACK_STUB_BYTES
    .globl callback_stubs
callback_stubs:
    .irp s, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    .balign CALLBACK_STUB_BYTES
    CALLBACK_STUB \s
    .endr

rm_callback_common:                 // [slot], then what the caller pushed
    popw %cs:callback_slot
    pushfw
    cli
    STORE_RM_REGS
    movw %sp, %cs:rm_regs + RM_SP
    movw %ss, %cs:rm_regs + RM_SS
    movw %cs, %ax
    movw %ax, %ds
    movw %ss, %dx
    cmpw %ax, %dx
    je 1f
    movw %ax, %ss
    movw host_sp, %sp
1:  movzwl callback_slot, %esi
    TO_PROTECTED
    pushl %esi
    cld
    call host_callback
    addl $4, %esp
    TO_REAL
    movw rm_regs + RM_SS, %ss
    movw rm_regs + RM_SP, %sp
    pushw rm_regs + RM_FLAGS
    pushw rm_regs + RM_CS
    pushw rm_regs + RM_IP
    LOAD_RM_REGS
    iretw

// HOST_CODE32, HOST_DATA32, HOST_CODE16, HOST_DATA16 with base 0: limits, access, sizes.
host_descriptors:
    .word 0xFFFF, 0
    .byte 0, 0x9A, 0xCF, 0          // present code, readable; 4 KiB pages, 32-bit
    .word 0xFFFF, 0
    .byte 0, 0x92, 0xCF, 0          // present data, writable; 4 KiB pages, 32-bit
    .word 0xFFFF, 0
    .byte 0, 0x9A, 0x00, 0          // the same, 64 KiB, 16-bit
    .word 0xFFFF, 0
    .byte 0, 0x92, 0x00, 0

// INT 23h while the client runs: the Ctrl-C is ignored and the DOS call goes on.
    .code16
    .globl rm_ignore_break
rm_ignore_break:
    iretw

// INT 24h while the client runs: the DOS call fails (AL = 3), as if answered Fail.
    .globl rm_fail_critical_error
rm_fail_critical_error:
    movb $3, %al
    iretw

// --- The client's process ending in real mode --------------------------------------------------
// INT 20h, 21h and 27h while the client runs. An ending of the client's own process (INT 20h,
// INT 21h AH=00h, 31h or 4Ch, INT 27h, DOS's current PSP the client's) goes to the host, which
// ends the client as it would for INT 21h 4Ch in protected mode (and refuses to keep it
// resident); every other call, and a child process's ending, goes on to DOS.
    .code16
    .globl rm_dos_hook, rm_end_interrupt_hook, rm_keep_interrupt_hook
rm_dos_hook:
    cmpb $DOS_EXIT, %ah
    je 1f
    cmpb $DOS_END, %ah
    je 1f
    cmpb $DOS_KEEP, %ah
    je 1f
2:  ljmpw *%cs:rm_previous + 4 * DOS_INTERRUPT
1:  call client_process
    jne 2b
    jmp rm_end_client

// INT `vector`, which ends the process as DOS function `function` does.
.macro END_HOOK vector, function
    call client_process
    jne 1f
    movw $(\function << 8), %ax
    jmp rm_end_client
1:  ljmpw *%cs:rm_previous + 4 * \vector
.endm
rm_end_interrupt_hook:
    END_HOOK DOS_END_INTERRUPT, DOS_END
rm_keep_interrupt_hook:
    END_HOOK DOS_KEEP_INTERRUPT, DOS_KEEP

// ZF set if DOS's current process is the client's. Keeps the registers.
client_process:
    pushw %ax
    pushw %bx
    movb $DOS_GET_PSP, %ah
    pushfw
    lcallw *%cs:rm_previous + 4 * DOS_INTERRUPT
    cmpw %cs:client_psp, %bx
    popw %bx
    popw %ax
    retw

// AH the DOS function that ends the process (00h, 31h, 4Ch), AL its exit code: whatever calls
// are under way are dropped, and the host ends the client from the top of its stack.
rm_end_client:
    cli
    movw %ax, %cs:end_request
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %ss
    movl $host_stack_top, %esp
    TO_PROTECTED
    movzwl end_request, %eax
    pushl %eax
    cld
    call host_end_from_real_mode    // C++: never returns

// The terminate address in the client's PSP while it runs (DOS jumps there once it has ended
// the process, whoever asked it to, on the parent's stack): the host undoes the client's state,
// then goes on to the address that was there before.
    .globl rm_client_terminated
    .code16
rm_client_terminated:
    cli
    movw %sp, %cs:parent_stack
    movw %ss, %cs:parent_stack + 2
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %ss
    movl $host_stack_top, %esp
    TO_PROTECTED
    cld
    call host_client_terminated     // C++
    TO_REAL
    lssw parent_stack, %sp
    sti
    ljmpw *%cs:terminate_before

// --- The way out ---------------------------------------------------------------------------------
// void host_exit_to_dos(byte code): from protected mode, on the host's stack from its top, to
// real mode and DOS's exit with the code. The client's state has been undone by then.
    .code32
    .globl host_exit_to_dos
host_exit_to_dos:
    cli
    movzbl 4(%esp), %ebx
    movl $HOST_DATA32, %eax
    movw %ax, %ds
    movw %ax, %ss
    movl $host_stack_top, %esp
    TO_REAL
    movb %bl, %al
    movb $DOS_EXIT, %ah
    int $DOS_INTERRUPT
1:  hlt
    jmp 1b

// void host_end_client(byte code): from anywhere in the host, in protected mode: the calls
// under way are dropped, and finish_client (C++) runs on the host's stack from its top.
    .code32
    .globl host_end_client
host_end_client:
    cli
    movzbl 4(%esp), %ebx
    movl $HOST_DATA32, %eax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movl $host_stack_top, %esp
    cld
    pushl %ebx
    call finish_client              // C++: never returns

// --- Data that real-mode code reads ------------------------------------------------------------
    .section .data.rm, "aw"
// A resident host is found by this mark at the same offset of the segment INT 2Fh AX=1687h
// names; the count of programs it has served follows.
    .globl host_mark, clients_served
host_mark:
    .ascii "vgakit DPMI host"
clients_served:
    .word 0
    .balign 4
real_mode_idt:                      // the vector table at 0000:0000
    .word 0x03FF
    .long 0
    .globl gdt_register, idt_register
    .balign 4
    .word 0
gdt_register:
    .word GDT_ENTRIES * 8 - 1
    .long 0                         // the table's linear address, set at the client's start
    .balign 4
    .word 0
idt_register:
    .word 256 * 8 - 1
    .long 0

    .section .bss.rm, "aw", @nobits
    .balign 16
    .globl host_gdt
host_gdt:
    .skip GDT_ENTRIES * 8
    .globl host_stack_bottom, host_stack_top
host_stack_bottom:
    .skip HOST_STACK_BYTES
host_stack_top:
    .globl pm_vectors, rm_previous, rm_regs, rm_target, rm_kind, rm_copy_count, rm_copy_words
    .globl rm_depth, terminate_before
    .globl host_segment, host_sp, client_active, xms_entry, client_psp, caller_regs
    .globl client_cs_selector, client_ds_selector, client_ss_selector, client_psp_selector
    .balign 8
pm_vectors:                         // 256 x {dword offset, word selector, word 0}
    .skip 256 * 8
rm_previous:                        // 256 real-mode vectors: those behind the host's hooks
    .skip 256 * 4
rm_regs:
    .skip 52
caller_regs:                        // the client's real-mode registers at the entry
    .skip 52
rm_target:
    .skip 4
rm_copy_words:
    .skip RM_COPY_WORDS * 2
rm_return_sp:
    .skip RM_MAX_DEPTH * 2
terminate_before:                   // the client's PSP's terminate address before the host's
    .skip 4
parent_stack:                       // SP, SS as DOS gave them to rm_client_terminated
    .skip 4
    .balign 4
host_sp:
    .skip 4
xms_entry:
    .skip 4
host_segment:
    .skip 2
client_psp:
    .skip 2
caller_flags:
    .skip 2
client_cs_selector:
    .skip 2
client_ds_selector:
    .skip 2
client_ss_selector:
    .skip 2
client_psp_selector:
    .skip 2
rm_copy_count:
    .skip 2
callback_slot:
    .skip 2
end_request:
    .skip 2
rm_kind:
    .skip 1
rm_depth:
    .skip 1
client_active:
    .skip 1

    .section .note.GNU-stack, "", @progbits
