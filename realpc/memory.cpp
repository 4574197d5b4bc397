// Memory at segment:offset on a real PC, reached through FS (single bytes and words) and
// through DS:SI and ES:DI (the string instructions). The processor is a 386 or later in real
// mode: a word access at offset FFFFh would fault there instead of wrapping as on the 8086, so
// such a word goes as two bytes, and a block operation that would place a word there is done
// word by word.
#include "platform/memory.h"
#include "platform/cpu.h"

byte peek_byte(word segment, word offset) {
    byte value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"(dword(offset))
                 : "memory");
    return value;
}

void poke_byte(word segment, word offset, byte value) {
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
                 :
                 : "r"(segment), "r"(dword(offset)), "q"(value)
                 : "memory");
}

word peek_word(word segment, word offset) {
    if (offset == 0xFFFF) return make_word(peek_byte(segment, 0), peek_byte(segment, 0xFFFF));
    word value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
                 : "=r"(value)
                 : "r"(segment), "r"(dword(offset))
                 : "memory");
    return value;
}

void poke_word(word segment, word offset, word value) {
    if (offset == 0xFFFF) {
        poke_byte(segment, 0xFFFF, low_byte(value));
        poke_byte(segment, 0, high_byte(value));
        return;
    }
    asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%1)"
                 :
                 : "r"(segment), "r"(dword(offset)), "r"(value)
                 : "memory");
}

far_ptr peek_far(word segment, word offset) {
    return {peek_word(segment, offset), peek_word(segment, word(offset + 2))};
}

void poke_far(word segment, word offset, far_ptr value) {
    poke_word(segment, offset, value.offset);
    poke_word(segment, word(offset + 2), value.segment);
}

namespace {

// True when a run of `count` words from an odd `offset` reaches the end of the segment, so that
// one word of it starts at FFFFh.
bool word_at_segment_end(word offset, word count) {
    return (offset & 1) && dword(offset) + 2 * dword(count) > 0x10000;
}

} // namespace

void store_words(word segment, word offset, word value, word count) {
    if (count == 0) return;
    if (word_at_segment_end(offset, count)) {
        for (dword i = 0; i < count; ++i) poke_word(segment, word(offset + 2 * i), value);
        return;
    }
    dword di = offset, cx = count;
    asm volatile("pushw %%es\n\t"
                 "movw %w[seg], %%es\n\t"
                 "rep stosw %%ax, %%es:(%%di)\n\t"
                 "popw %%es"
                 : "+D"(di), "+c"(cx)
                 : "a"(value), [seg] "r"(segment)
                 : "memory");
}

void move_words(word from_segment, word from_offset, word to_segment, word to_offset, word count) {
    if (count == 0) return;
    if (word_at_segment_end(from_offset, count) || word_at_segment_end(to_offset, count)) {
        for (dword i = 0; i < count; ++i)
            poke_word(to_segment, word(to_offset + 2 * i),
                      peek_word(from_segment, word(from_offset + 2 * i)));
        return;
    }
    dword si = from_offset, di = to_offset, cx = count;
    asm volatile("pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "movw %w[to], %%es\n\t"
                 "movw %w[from], %%ds\n\t"
                 "rep movsw %%ds:(%%si), %%es:(%%di)\n\t"
                 "popw %%es\n\t"
                 "popw %%ds"
                 : "+S"(si), "+D"(di), "+c"(cx)
                 : [from] "r"(from_segment), [to] "r"(to_segment)
                 : "memory");
}
