/*
 * Holds the PC's memory as one flat array and reads or writes far pointers in it by segment and
 * offset.
 */
#include "pc/memory.h"

byte pc_memory[address_space_size];

far_ptr peek_far(word segment, word offset) {
    // The offset word lies first; the cast wraps within the segment, so after FFFEh comes 0000h.
    return {peek_word(segment, offset), peek_word(segment, word(offset + 2))};
}

void poke_far(word segment, word offset, far_ptr value) {
    poke_word(segment, offset, value.offset);
    poke_word(segment, word(offset + 2), value.segment);
}

byte* memory_block(word segment, word offset, dword count) {
    dword start = linear_address(segment, offset);
    // Subtracting avoids start + count, which a huge count could wrap past the check.
    if (count > address_space_size - start) return nullptr;
    return pc_memory + start;
}
