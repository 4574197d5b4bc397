// Real-mode memory at segment:offset, the byte at linear address segment * 16 + offset.
//
// A word is little-endian. Offsets are 16-bit: a word at offset FFFFh has its high byte at
// offset 0 of the same segment, and the block operations wrap at the end of the segment in the
// same way, as the 8086's string instructions do.
#pragma once
#include "platform/types.h"

byte peek_byte(word segment, word offset);
void poke_byte(word segment, word offset, byte value);
word peek_word(word segment, word offset);
void poke_word(word segment, word offset, word value);
far_ptr peek_far(word segment, word offset);
void poke_far(word segment, word offset, far_ptr value);

// REP STOSW: `value` stored `count` times, word after word from segment:offset on.
void store_words(word segment, word offset, word value, word count);
// REP MOVSW, direction flag clear: `count` words moved one at a time, lowest address first. An
// overlapping move to a higher address therefore repeats words it has already written, as on
// the machine.
void move_words(word from_segment, word from_offset, word to_segment, word to_offset, word count);
