// The real-mode runtime on DOS: heap blocks from DOS memory (int 21h 48h and 49h), the run-time
// error report, halt through int 21h 4Ch, the text screen cleared through the video BIOS.
//
// Every block the heap hands out is a DOS block of its own, so it lies at offset 0 of its
// segment (paragraph-aligned whether asked or not) and never crosses a segment's end. The heap
// keeps a record of each block and its size, so that a release naming anything else is refused
// with 204 as the emulated PC's heap refuses it.
#include "platform/runtime16.h"
#include "io.h"
#include "platform/cpu.h"

namespace {

constexpr word error_heap_overflow = 203;
constexpr word error_invalid_pointer = 204;
constexpr int max_blocks = 32;

struct block_record {
    word segment; // 0: the record is free
    word size;
};
block_record blocks[max_blocks];

// At least three digits, as the report's NNN.
char* decimal3(char* at, word n) {
    int digits = n >= 10000 ? 5 : n >= 1000 ? 4 : 3;
    for (int i = digits - 1; i >= 0; --i, n = word(n / 10)) at[i] = char('0' + n % 10);
    return at + digits;
}

char* hex4(char* at, word n) {
    for (int i = 0; i < 4; ++i) {
        byte digit = byte(n >> (12 - 4 * i) & 15);
        at[i] = char(digit < 10 ? '0' + digit : 'A' + digit - 10);
    }
    return at + 4;
}

void append(char*& at, const char* text) {
    while (*text) *at++ = *text++;
}

} // namespace

far_ptr heap_get(word size, bool) {
    if (size == 0) runtime_error(error_heap_overflow);
    int slot = 0;
    while (slot < max_blocks && blocks[slot].segment != 0) ++slot;
    if (slot == max_blocks) runtime_error(error_heap_overflow);
    regs r{};
    r.bx = word((dword(size) + 15) >> 4);
    if (!dos_call(0x48, r)) runtime_error(error_heap_overflow);
    blocks[slot] = {r.ax, size};
    return {0, r.ax};
}

void heap_free(far_ptr block, word size) {
    int slot = 0;
    while (slot < max_blocks &&
           !(blocks[slot].segment != 0 && blocks[slot].segment == block.segment &&
             block.offset == 0 && blocks[slot].size == size))
        ++slot;
    if (slot == max_blocks) runtime_error(error_invalid_pointer);
    regs r{};
    r.es = block.segment;
    if (!dos_call(0x49, r)) runtime_error(error_invalid_pointer);
    blocks[slot].segment = 0;
}

// The place reported is the program's segment and the offset the failing call returns to.
void runtime_error(word number) {
    word offset = word(dword(__builtin_return_address(0)));
    char report[40];
    char* at = report;
    append(at, "Runtime error ");
    at = decimal3(at, number);
    append(at, " at ");
    at = hex4(at, code_segment());
    *at++ = ':';
    at = hex4(at, offset);
    append(at, ".\r\n");
    write_stdout(report, word(at - report));
    halt(number);
}

void halt(word exit_code) {
    regs r{};
    r.ax = low_byte(exit_code);
    dos_call(0x4C, r);
    for (;;) {
    }
}

// Int 10h 06h scrolls the whole 80x25 window blank (attribute 07h), 02h puts the cursor at the
// top left of page 0.
void clear_text_screen() {
    regs r{};
    r.ax = 0x0600;
    r.bx = 0x0700;
    r.cx = 0;
    r.dx = 0x184F;
    raise_interrupt(0x10, r);
    r = {};
    r.ax = 0x0200;
    r.dx = 0;
    raise_interrupt(0x10, r);
}
