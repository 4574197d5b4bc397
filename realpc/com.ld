/* A DOS .COM program: one 64 KiB segment, loaded at offset 100h after the program segment
   prefix, with CS = DS = ES = SS. Code, data and the zeroed data follow one another; the stack
   grows down from the top of the segment. Everything larger (surfaces, file blocks) is taken
   from DOS memory outside it. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : { KEEP(*(.startup)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* Nothing runs constructors before main: a program that needs them does not link. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) }
}

ASSERT(SIZEOF(.init_array) == 0, "static constructors are not supported in a .COM program")
/* At least 8 KiB of stack below offset FFFEh. */
ASSERT(__bss_end <= 0xDFFE, "the program does not fit one 64 KiB segment with its stack")
