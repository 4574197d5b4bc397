// VGADPMI.COM: the kit's DPMI host made resident. It hooks INT 2Fh, answers AX=1687h with the
// host's mode switch entry, and stays in memory (INT 21h 31h) with the host, which serves one
// program at a time, each like a program's built-in host. Run again, it reports how many
// programs it has served; VGADPMI /U takes it out of memory again.
//
// Exit codes: 0 installed, reported or removed; 1 refused (with a line saying why).
#include "realpc/dpmi/layout.h"
#include "realpc/dpmi/real_mode_start.inc"

#define DOS_INTERRUPT 0x21
#define DOS_PRINT 0x09
#define DOS_FREE 0x49
#define DOS_KEEP 0x31
#define DOS_EXIT 0x4C
#define DOS_GET_VECTOR 0x35
#define DOS_SET_VECTOR 0x25
#define DPMI_GET_ENTRY 0x1687
#define PSP_ENVIRONMENT 0x2C
#define PSP_COMMAND_TAIL 0x80
#define MARK_BYTES 16
#define DPMI_VERSION 0x005A       // 0.90
#define DPMI_32_BIT 1
#define PROCESSOR_386 3

    .code16
    .section .startup, "ax"
    .globl _start
_start:
    cld
    CHECK_386 .Lnot_386
    CLEAR_ZEROED_DATA               // the stack DOS gave lies past it, at the segment's end
    movw %cs, %ax
    movw %ax, %es
    call wants_unload
    movb %al, unload

    movw $DPMI_GET_ENTRY, %ax
    int $MULTIPLEX_INTERRUPT
    testw %ax, %ax
    jnz .Lnone_answers
    // A host answers: is it this one, resident? The mark lies at the same offset in its segment.
    movw $host_mark, %si
    movw %si, %di
    movw $MARK_BYTES, %cx
    repe cmpsb
    jne .Lanother_host
    cmpb $0, unload
    jne .Lunload
    movw $text_resident, %dx
    call print
    movw %es:clients_served, %ax
    call print_decimal
    movw $text_line_end, %dx
    call print
    movw $0, %ax
    jmp .Lexit

.Lnone_answers:
    cmpb $0, unload
    jne .Lnot_resident
    CHECK_BARE_MACHINE .Lvirtual_8086, .Lno_xms
    movw $(DOS_GET_VECTOR << 8 | MULTIPLEX_INTERRUPT), %ax
    int $DOS_INTERRUPT
    movw %bx, previous_int2f
    movw %es, previous_int2f + 2
    movw $(DOS_SET_VECTOR << 8 | MULTIPLEX_INTERRUPT), %ax
    movw $int2f_handler, %dx
    int $DOS_INTERRUPT
    movw PSP_ENVIRONMENT, %es       // the environment is not needed resident
    movb $DOS_FREE, %ah
    int $DOS_INTERRUPT
    movw $text_installed, %dx
    call print
    movw $__program_paragraphs, %ax
    shrw $6, %ax                    // KiB
    call print_decimal
    movw $text_kib, %dx
    call print
    movw $__program_paragraphs, %dx
    movw $(DOS_KEEP << 8), %ax
    int $DOS_INTERRUPT

// The resident copy in ES: out of memory, if INT 2Fh still leads to it and no program runs on it.
.Lunload:
    cmpb $0, %es:client_active
    jne .Lbusy
    pushw %es
    movw $(DOS_GET_VECTOR << 8 | MULTIPLEX_INTERRUPT), %ax
    int $DOS_INTERRUPT
    popw %dx
    movw %es, %cx
    cmpw %dx, %cx
    jne .Lhooked_over
    cmpw $int2f_handler, %bx
    jne .Lhooked_over
    movw %dx, %es
    pushw %ds
    ldsw %es:previous_int2f, %dx
    movw $(DOS_SET_VECTOR << 8 | MULTIPLEX_INTERRUPT), %ax
    int $DOS_INTERRUPT
    popw %ds
    movb $DOS_FREE, %ah
    int $DOS_INTERRUPT
    movw $text_removed, %dx
    call print
    movw $0, %ax
    jmp .Lexit

.macro REFUSE text
    movw $\text, %dx
    jmp .Lrefuse
.endm
.Lnot_386:          REFUSE text_not_386
.Lvirtual_8086:     REFUSE text_virtual_8086
.Lno_xms:           REFUSE text_no_xms
.Lanother_host:     REFUSE text_another_host
.Lnot_resident:     REFUSE text_not_resident
.Lbusy:             REFUSE text_busy
.Lhooked_over:      REFUSE text_hooked_over
.Lrefuse:
    call print
    movw $1, %ax
.Lexit:
    movb $DOS_EXIT, %ah
    int $DOS_INTERRUPT

// AL = 1 if the command tail holds /U (or /u).
wants_unload:
    movw $PSP_COMMAND_TAIL, %si
    movb (%si), %cl
    xorb %ch, %ch
    incw %si
    xorb %al, %al
1:  jcxz 2f
    cmpb $'/', (%si)
    jne 3f
    cmpw $1, %cx
    je 2f
    movb 1(%si), %ah
    orb $0x20, %ah
    cmpb $'u', %ah
    jne 3f
    movb $1, %al
    retw
3:  incw %si
    decw %cx
    jmp 1b
2:  retw

print:                              // DS:DX, '$'-terminated
    movb $DOS_PRINT, %ah
    int $DOS_INTERRUPT
    retw

print_decimal:                      // AX, in decimal
    movw $number_end, %di
    movw $10, %bx
1:  xorw %dx, %dx
    divw %bx
    addb $'0', %dl
    decw %di
    movb %dl, (%di)
    testw %ax, %ax
    jnz 1b
    movw %di, %dx
    jmp print

// INT 2Fh while resident: AX=1687h is answered with the host, everything else goes on.
int2f_handler:
    cmpw $DPMI_GET_ENTRY, %ax
    je 1f
    ljmpw *%cs:previous_int2f
1:  xorw %ax, %ax
    movw $DPMI_32_BIT, %bx
    movb $PROCESSOR_386, %cl
    movw $DPMI_VERSION, %dx
    xorw %si, %si                   // no private data wanted
    pushw %cs
    popw %es
    movw $host_mode_switch_entry, %di
    iretw

text_installed:
    .ascii "vgakit DPMI host installed, resident in $"
text_kib:
    .ascii " KiB.\r\n$"
text_resident:
    .ascii "vgakit DPMI host resident; programs served: $"
text_line_end:
    .ascii "\r\n$"
text_removed:
    .ascii "vgakit DPMI host removed.\r\n$"
text_not_386:
    .ascii "The DPMI host needs a 386 or later.\r\n$"
text_virtual_8086:
    .ascii "The processor runs in virtual 8086 mode: the DPMI host cannot switch it.\r\n$"
text_no_xms:
    .ascii "The DPMI host needs an XMS driver (HIMEM.SYS).\r\n$"
text_another_host:
    .ascii "Another DPMI host is installed.\r\n$"
text_not_resident:
    .ascii "The vgakit DPMI host is not resident.\r\n$"
text_busy:
    .ascii "A program runs on the DPMI host: it stays resident.\r\n$"
text_hooked_over:
    .ascii "INT 2Fh was hooked after the DPMI host: it stays resident.\r\n$"

    .section .data.rm, "aw"
    .globl previous_int2f
previous_int2f:
    .word 0, 0
number:
    .ascii "00000"
number_end:
    .ascii "$"

    .section .bss.rm, "aw", @nobits
unload:
    .skip 1

    .section .note.GNU-stack, "", @progbits
