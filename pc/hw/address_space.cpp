/*
 * One host byte array backs the whole real-mode address space, and the byte, word, far-pointer and
 * run operations all work on it. Words are put together from two bytes, low byte first, and
 * offsets wrap within their segment. The run operations use a host block call where it leaves the
 * same bytes as the word loop.
 */
#include "pc/hw/address_space.h"
#include "platform/cpu.h"
#include <cstring>

byte pc_memory[address_space_size];

byte peek_byte(word segment, word offset) { return pc_memory[linear_address(segment, offset)]; }

void poke_byte(word segment, word offset, byte value) {
    pc_memory[linear_address(segment, offset)] = value;
}

word peek_word(word segment, word offset) {
    // A word at offset FFFFh takes its high byte from offset 0 of the same segment.
    return word(peek_byte(segment, offset) | peek_byte(segment, word(offset + 1)) << 8);
}

void poke_word(word segment, word offset, word value) {
    poke_byte(segment, offset, byte(value));
    poke_byte(segment, word(offset + 1), byte(value >> 8));
}

// Whole surfaces are the common case: a run that stays inside its segment goes as one host
// block operation, unless a move overlaps its own destination ahead of the source, where the
// word-by-word order shows.
void store_words(word segment, word offset, word value, word count) {
    dword bytes = dword(count) * 2;
    // memset repeats one byte, so both halves of the value must match. Two words at FFFEh end at
    // 10002h and take the loop, which puts the second at offset 0.
    if (offset + bytes <= 0x10000 && low_byte(value) == high_byte(value)) {
        std::memset(pc_memory + linear_address(segment, offset), low_byte(value), bytes);
        return;
    }
    for (dword i = 0; i < count; ++i) poke_word(segment, word(offset + 2 * i), value);
}

void move_words(word from_segment, word from_offset, word to_segment, word to_offset, word count) {
    dword bytes = dword(count) * 2;
    dword from = linear_address(from_segment, from_offset);
    dword to = linear_address(to_segment, to_offset);
    bool in_segments = from_offset + bytes <= 0x10000 && to_offset + bytes <= 0x10000;
    // The test uses linear addresses, so overlap through different segments counts too. Copying
    // three words from 0 to 2 must repeat the first word at 2, 4 and 6; memmove would keep the old
    // source instead.
    if (in_segments && (to <= from || to >= from + bytes)) {
        std::memmove(pc_memory + to, pc_memory + from, bytes);
        return;
    }
    for (dword i = 0; i < count; ++i) {
        word w = peek_word(from_segment, word(from_offset + 2 * i));
        poke_word(to_segment, word(to_offset + 2 * i), w);
    }
}

far_ptr peek_far(word segment, word offset) {
    return {peek_word(segment, offset), peek_word(segment, word(offset + 2))};
}

void poke_far(word segment, word offset, far_ptr value) {
    poke_word(segment, offset, value.offset);
    poke_word(segment, word(offset + 2), value.segment);
}

byte* memory_block(word segment, word offset, dword count) {
    dword start = linear_address(segment, offset);
    // The highest start is 10FFEFh, so the subtraction cannot go below zero, whereas start + count
    // could overflow. The block is linear: it runs on past offset FFFFh rather than wrapping.
    if (count > address_space_size - start) return nullptr;
    return pc_memory + start;
}
