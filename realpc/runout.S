// RUNOUT.COM: runs a DOS program with its standard output and its standard error both going to
// one file, in the order the program writes them, and ends with the program's exit code.
//
//     RUNOUT OUT.TXT PROGRAM.COM
//
// DOS's `>` sends handle 1 only, and a program's standard error (handle 2) goes to the screen.
// Here handles 1 and 2 both become duplicates of the file's handle (INT 21h 46h): a duplicate
// shares the file's position, so each write lands after the one before, whichever handle made
// it. The program inherits them through EXEC (INT 21h 4B00h), with an empty command line.
//
// Exit codes: the program's (INT 21h 4Dh); 255 when it cannot be run, with a line saying why
// in the file, or on the screen when there is no file.

#define DOS_INTERRUPT 0x21
#define DOS_PRINT 0x09
#define DOS_CREATE 0x3C
#define DOS_CLOSE 0x3E
#define DOS_WRITE 0x40
#define DOS_FORCE_DUPLICATE 0x46
#define DOS_RESIZE 0x4A
#define DOS_EXEC 0x4B00
#define DOS_CHILD_CODE 0x4D
#define DOS_EXIT 0x4C
#define STANDARD_OUTPUT 1
#define STANDARD_ERROR 2
#define PSP_COMMAND_TAIL 0x80
#define EXIT_CANNOT_RUN 255
#define STACK_BYTES 512

    .code16
    .section .startup, "ax"
    .globl _start
_start:
    cld
    // A .COM program is given all free memory; EXEC needs it back. The program keeps its image
    // and a stack of its own past it.
    movw $stack_top, %sp
    movw $stack_top + 15, %bx
    shrw $4, %bx
    movb $DOS_RESIZE, %ah
    int $DOS_INTERRUPT

    // The command tail: the output file's name, then the program's, each ended with a 0 in place.
    movw $PSP_COMMAND_TAIL + 1, %si
    call next_word
    movw %di, output_name
    call next_word
    movw %di, program_name
    cmpw $0, output_name
    je .Lusage
    cmpw $0, program_name
    je .Lusage

    movb $DOS_CREATE, %ah
    xorw %cx, %cx
    movw output_name, %dx
    int $DOS_INTERRUPT
    jc .Lno_file
    movw %ax, %bx
    movb $DOS_FORCE_DUPLICATE, %ah
    movw $STANDARD_OUTPUT, %cx
    int $DOS_INTERRUPT
    movb $DOS_FORCE_DUPLICATE, %ah
    movw $STANDARD_ERROR, %cx
    int $DOS_INTERRUPT
    movb $DOS_CLOSE, %ah
    int $DOS_INTERRUPT

    // DOS 2 keeps no register over EXEC but CS:IP: the stack and DS are taken back from CS.
    movw %cs, exec_block_tail + 2
    movw %cs, exec_block_fcb1 + 2
    movw %cs, exec_block_fcb2 + 2
    movw $exec_block, %bx
    movw program_name, %dx
    movw %sp, saved_sp
    movw $DOS_EXEC, %ax
    int $DOS_INTERRUPT
    cli
    movw %cs, %cx
    movw %cx, %ss
    movw %cs:saved_sp, %sp
    sti
    movw %cx, %ds
    movw %cx, %es
    cld
    jc .Lcannot_run
    movb $DOS_CHILD_CODE, %ah
    int $DOS_INTERRUPT
    jmp exit                        // AL: the program's exit code

.Lcannot_run:
    movw %ax, dos_error
    movw $text_cannot_run, %dx
    call write_error
    movw program_name, %dx
    call write_error
    movw $text_dos_error, %dx
    call write_error
    movw dos_error, %ax
    call write_decimal
    movw $text_line_end, %dx
    call write_error
    jmp .Lfailed

.Lno_file:
    movw $text_no_file, %dx
    movb $DOS_PRINT, %ah
    int $DOS_INTERRUPT
    jmp .Lfailed

.Lusage:
    movw $text_usage, %dx
    movb $DOS_PRINT, %ah
    int $DOS_INTERRUPT
.Lfailed:
    movb $EXIT_CANNOT_RUN, %al
exit:
    movb $DOS_EXIT, %ah
    int $DOS_INTERRUPT

// From DS:SI on: skips blanks, then DI := the word's start, or 0 where the tail ends first. The
// blank or carriage return after the word becomes its 0; SI stays at a 0 that ends the tail, so
// that the next call finds the end there.
next_word:
    xorw %di, %di
.Lskip:
    lodsb
    cmpb $' ', %al
    je .Lskip
    cmpb $'\t', %al
    je .Lskip
    cmpb $'\r', %al
    je .Lend_of_tail
    testb %al, %al
    jz .Lend_of_tail
    leaw -1(%si), %di
.Lin_word:
    lodsb
    cmpb $' ', %al
    je .Lword_end
    cmpb $'\t', %al
    je .Lword_end
    cmpb $'\r', %al
    jne .Lin_word
    movb $0, -1(%si)
.Lend_of_tail:
    decw %si
    ret
.Lword_end:
    movb $0, -1(%si)
    ret

// The 0-ended text at DS:DX to standard error.
write_error:
    movw %dx, %di
    xorw %cx, %cx
.Lcount:
    cmpb $0, (%di)
    je .Lwrite
    incw %di
    incw %cx
    jmp .Lcount
.Lwrite:
    movw $STANDARD_ERROR, %bx
    movb $DOS_WRITE, %ah
    int $DOS_INTERRUPT
    ret

// AX in decimal to standard error.
write_decimal:
    movw $number_end, %di
    movw $10, %cx
.Ldigit:
    xorw %dx, %dx
    divw %cx
    addb $'0', %dl
    decw %di
    movb %dl, (%di)
    testw %ax, %ax
    jnz .Ldigit
    movw %di, %dx
    jmp write_error

    .section .rodata
text_usage:
    .ascii "usage: RUNOUT OUT.TXT PROGRAM.COM\r\n$"
text_no_file:
    .ascii "RUNOUT: cannot make the output file\r\n$"
text_cannot_run:
    .asciz "RUNOUT: cannot run "
text_dos_error:
    .asciz ": DOS error "
text_line_end:
    .asciz "\r\n"

    .section .data
// EXEC's parameter block: the environment (0: a copy of this one), the command tail, and the two
// file control blocks DOS copies into the program's PSP (blank: the program is given no names).
exec_block:
    .word 0
exec_block_tail:
    .word empty_tail, 0
exec_block_fcb1:
    .word blank_fcb, 0
exec_block_fcb2:
    .word blank_fcb, 0
empty_tail:
    .byte 0, '\r'
blank_fcb:
    .byte 0
    .ascii "           "
    .fill 25, 1, 0
number:
    .ascii "00000"
number_end:
    .byte 0

    .section .bss
output_name:
    .word 0
program_name:
    .word 0
dos_error:
    .word 0
saved_sp:
    .word 0
    .balign 16
    .skip STACK_BYTES
stack_top:

    .section .note.GNU-stack, "", @progbits
