// Keys of the PC keyboard by name, with their scan code set 1 make codes. A key's break code is
// its make code with bit 7 set; an extended key (the arrows and the block above them, the right
// Ctrl and Alt) sends the prefix E0h before its make code and before its break code, as the
// keyboard's second bank of keys does.
#pragma once
#include "platform/types.h"
#include <string_view>
#include <vector>

constexpr byte extended_prefix = 0xE0;
constexpr byte break_bit = 0x80;

struct key_code {
    byte code;     // make code, 01h..7Fh
    bool extended; // sent with the E0h prefix
};
inline bool operator==(key_code a, key_code b) {
    return a.code == b.code && a.extended == b.extended;
}

struct named_key {
    std::string_view name;
    key_code key;
};

// Every key a key script can name (see the README for the list).
const std::vector<named_key>& key_name_table();
// Null when the name is unknown. Names are lower case.
const key_code* find_key(std::string_view name);
// The key's name (the first, for a key with two); empty when no key of the table sends it.
std::string_view key_name(key_code key);

void append_make(key_code key, std::vector<byte>& bytes);
void append_break(key_code key, std::vector<byte>& bytes);
