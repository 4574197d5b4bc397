// Entry of a .COM program. DOS loads the file at PSP:0100h with CS = DS = ES = SS = PSP and
// gives it the largest free block; word 2 of the PSP is the first segment past that block.
// The program keeps exactly its 64 KiB segment and hands the rest back to DOS, where the heap
// takes its blocks (int 21h functions 48h and 49h).
    .code16
    .section .startup, "ax"
    .globl _start
_start:
    cld
    movw %cs, %ax
    movw 2, %bx
    subw %ax, %bx
    cmpw $0x1000, %bx
    jb no_memory
    movl $0xFFFE, %esp              // 32-bit addressing in the compiled code needs ESP < 64 KiB
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorw %ax, %ax
    rep stosb
    movw $0x1000, %bx               // int 21h 4Ah: resize the block at ES to 64 KiB
    movb $0x4A, %ah
    int $0x21
    calll main
    pushl %eax
    calll _Z4haltt                  // halt(word): main's return value as the exit code

no_memory:
    movw $no_memory_text, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C08, %ax               // exit code 8, DOS's "insufficient memory"
    int $0x21

no_memory_text:
    .ascii "Not enough memory: the program needs 64 KiB\r\n$"

    .section .note.GNU-stack, "", @progbits
