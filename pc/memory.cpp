#include "pc/memory.h"

byte pc_memory[address_space_size];

byte peek_byte(word segment, word offset) { return pc_memory[linear_address(segment, offset)]; }

void poke_byte(word segment, word offset, byte value) {
    pc_memory[linear_address(segment, offset)] = value;
}

// The high byte of a word at offset FFFFh lies at offset 0 of the same segment.
word peek_word(word segment, word offset) {
    return word(peek_byte(segment, offset) | peek_byte(segment, word(offset + 1)) << 8);
}

void poke_word(word segment, word offset, word value) {
    poke_byte(segment, offset, byte(value));
    poke_byte(segment, word(offset + 1), byte(value >> 8));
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
    if (count > address_space_size - start) return nullptr;
    return pc_memory + start;
}
