// platform_probe: the far-memory calls at the edges where the real PC's implementation takes
// another way than the common one — a word at offset FFFFh, block operations from odd offsets
// across the end of the segment, a forward move onto itself — in segment A000h (mode 13h's
// 64 KiB of video memory, all of which both machines have). Prints what landed where, one line
// per case; built for the emulated PC and as PLATPROB.COM, both must print the same.
#include "platform/cpu.h"
#include "platform/memory.h"
#include "platform/runtime16.h"
#include "platform/types.h"

namespace {

constexpr word video = 0xA000;

void put(char c) {
    regs r{};
    r.ax = 0x0200;
    r.dx = byte(c);
    raise_interrupt(0x21, r);
}

void set_mode(byte mode) {
    regs r{};
    r.ax = mode;
    raise_interrupt(0x10, r);
}

// Lines are gathered while in mode 13h and printed in text mode.
char lines[2048];
word used = 0;

void add(char c) {
    if (used < sizeof lines) lines[used++] = c;
}
void add_text(const char* t) {
    while (*t) add(*t++);
}
void add_hex(word w, int digits) {
    for (int i = 4 * (digits - 1); i >= 0; i -= 4) {
        byte d = byte(w >> i & 15);
        add(char(d < 10 ? '0' + d : 'A' + d - 10));
    }
}

// The bytes at `count` offsets from `from` on (wrapping), after a label.
void bytes_at(const char* what, word from, word count) {
    add_text(what);
    add(':');
    for (word i = 0; i < count; ++i) {
        add(' ');
        add_hex(peek_byte(video, word(from + i)), 2);
    }
    add_text("\r\n");
}

// Offsets from `from` on numbered 1, 2, 3 ... so that moves show which byte went where.
void number(word from, word count) {
    for (word i = 0; i < count; ++i) poke_byte(video, word(from + i), byte(i + 1));
}

void clear_edges() {
    store_words(video, 0xFFE0, 0, 0x10);
    store_words(video, 0, 0, 0x400);
}

} // namespace

int main() {
    set_mode(0x13);

    clear_edges();
    poke_word(video, 0xFFFF, 0xBEEF);
    bytes_at("poke_word at FFFF", 0xFFFE, 4);
    add_text("peek_word at FFFF: ");
    add_hex(peek_word(video, 0xFFFF), 4);
    add_text("\r\n");

    clear_edges();
    poke_far(video, 0xFFFE, {0x1122, 0x3344});
    bytes_at("poke_far at FFFE", 0xFFFC, 8);
    far_ptr p = peek_far(video, 0xFFFE);
    add_text("peek_far at FFFE: ");
    add_hex(p.segment, 4);
    add(':');
    add_hex(p.offset, 4);
    add_text("\r\n");

    clear_edges();
    store_words(video, 0xFFFB, 0xA1B2, 4);
    bytes_at("store_words 4 from FFFB", 0xFFF9, 12);

    clear_edges();
    store_words(video, 0xFFFC, 0xC3D4, 4);
    bytes_at("store_words 4 from FFFC", 0xFFFA, 12);

    clear_edges();
    number(0x100, 16);
    move_words(video, 0x100, video, 0x102, 6);
    bytes_at("move_words 6 from 0100 to 0102", 0x100, 16);

    clear_edges();
    number(0xFFF9, 12);
    move_words(video, 0xFFF9, video, 0x200, 6);
    bytes_at("move_words 6 from FFF9 to 0200", 0x200, 14);

    clear_edges();
    number(0x300, 8);
    move_words(video, 0x300, video, 0xFFFD, 3);
    bytes_at("move_words 3 from 0300 to FFFD", 0xFFFC, 8);

    far_ptr block = heap_get(64, true);
    for (word i = 0; i < 64; ++i) poke_byte(block.segment, word(block.offset + i), byte(0x40 + i));
    clear_edges();
    move_words(block.segment, block.offset, video, 0x3F, 5);
    bytes_at("move_words 5 from the heap to 003F", 0x3E, 12);
    heap_free(block, 64);

    set_mode(0x03);
    for (word i = 0; i < used; ++i) put(lines[i]);
    halt(0);
}
