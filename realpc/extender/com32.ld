/* A 32-bit DOS program as a .COM file: one image loaded at offset 100h of its segment, whose
   32-bit code and data selectors have the segment x 16 as their base, so that every symbol has
   one offset in real and in protected mode. First what real mode runs and reads (the start, the
   DPMI host's switches and its real-mode data), then the 32-bit code and data, then the zeroed
   data: the real-mode part of it (the host's stack among it) must end within the first 64 KiB,
   the rest (the program's stack among it) may go beyond, in the memory DOS gives the program. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text.rm : { KEEP(*(.startup)) *(.text.rm) }
    .data.rm : { *(.data.rm) }
    .text : { *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* Nothing runs constructors before main: a program that needs them does not link. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    __image_end = .;
    .bss.rm (NOLOAD) : ALIGN(16) {
        __bss_start = .;
        *(.bss.rm)
        . = ALIGN(16);
        __bss_rm_end = .;
    }
    .bss (NOLOAD) : ALIGN(16) {
        *(.bss .bss.* COMMON)
        . = ALIGN(16);
        __program_end = .;
    }
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) }
}

__psp_command_tail = 0x80;
__bss_start_paragraph = __bss_start / 16;
__bss_paragraphs = (__program_end - __bss_start) / 16;
__program_paragraphs = __program_end / 16;

ASSERT(SIZEOF(.init_array) == 0, "static constructors are not supported in a DOS program")
ASSERT(__image_end <= 0xFF00, "the program's image does not fit a .COM file")
ASSERT(__bss_rm_end <= 0x10000, "the real-mode part of the program passes its first 64 KiB")
ASSERT(__program_end <= 0xA0000, "the program does not fit conventional memory")
