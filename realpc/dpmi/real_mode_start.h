// Steps of a real-mode start that the DOS extender's programs and the resident host share.
#pragma once

#define FLAGS_8086_HIGH 0xF000
#define FLAGS_286_CLEAR 0x7000
#define PARAGRAPHS_PER_STEP 0x0800 // 32 KiB of zeroed data cleared at a time

// Jumps to `fail` unless the processor is a 386 or later: FLAGS bits 12-15 are always set on
// an 8086, always clear in a 286's real mode. Clobbers AX.
.macro CHECK_386 fail
    pushfw
    popw %ax
    andw $0x0FFF, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $FLAGS_8086_HIGH, %ax
    cmpw $FLAGS_8086_HIGH, %ax
    je \fail
    orw $FLAGS_286_CLEAR, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    testw $FLAGS_286_CLEAR, %ax
    jz \fail
.endm

// Clears the zeroed data, from __bss_start (paragraph-aligned) to __program_end, which may pass
// 64 KiB: through ES, 32 KiB at a time, with no use of the stack. Clobbers AX BX CX DX DI ES.
.macro CLEAR_ZEROED_DATA
    movw %cs, %dx
    addw $__bss_start_paragraph, %dx
    movw $__bss_paragraphs, %bx
    xorw %ax, %ax
.Lclear\@:
    testw %bx, %bx
    jz .Lcleared\@
    movw $PARAGRAPHS_PER_STEP, %cx
    cmpw %cx, %bx
    jae .Lstep\@
    movw %bx, %cx
.Lstep\@:
    subw %cx, %bx
    movw %dx, %es
    addw %cx, %dx
    shlw $3, %cx                    // words
    xorw %di, %di
    rep stosw
    jmp .Lclear\@
.Lcleared\@:
.endm

#define CR0_PE 1
#define XMS_INSTALLED_CHECK 0x4300
#define XMS_INSTALLED 0x80
#define MULTIPLEX_INTERRUPT 0x2F

// Jumps to `v86` if the processor is not really in real mode (a memory manager runs DOS in
// virtual 8086 mode: only a DPMI host of its own can switch it), to `no_xms` without an XMS
// driver (the host takes A20 and extended memory from it). Clobbers AX.
.macro CHECK_BARE_MACHINE v86, no_xms
    smsw %ax
    testb $CR0_PE, %al
    jnz \v86
    movw $XMS_INSTALLED_CHECK, %ax
    int $MULTIPLEX_INTERRUPT
    cmpb $XMS_INSTALLED, %al
    jne \no_xms
.endm
