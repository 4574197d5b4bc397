/*
 * Looks keys up in one fixed table, by name or by scan code, and writes the bytes a key sends when
 * it is pressed or released. Both lookups walk the table from its start, so of two rows that
 * match, the earlier one answers. The append functions need no table: they take a code, from a
 * lookup or built by the caller, and add one or two bytes after whatever the vector already holds.
 */
#include "host/keys/key_names.h"

// The table is built at the first call and lives until the process ends, so the pointers and views
// the lookups return stay valid without being copied.
const std::vector<named_key>& key_name_table() {
    // clang-format off
    static const std::vector<named_key> table = {
        {"esc", {0x01, false}},    {"1", {0x02, false}},      {"2", {0x03, false}},
        {"3", {0x04, false}},      {"4", {0x05, false}},      {"5", {0x06, false}},
        {"6", {0x07, false}},      {"7", {0x08, false}},      {"8", {0x09, false}},
        {"9", {0x0A, false}},      {"0", {0x0B, false}},      {"backspace", {0x0E, false}},
        {"tab", {0x0F, false}},    {"q", {0x10, false}},      {"w", {0x11, false}},
        {"e", {0x12, false}},      {"r", {0x13, false}},      {"t", {0x14, false}},
        {"y", {0x15, false}},      {"u", {0x16, false}},      {"i", {0x17, false}},
        {"o", {0x18, false}},      {"p", {0x19, false}},      {"enter", {0x1C, false}},
        {"lctrl", {0x1D, false}},  {"a", {0x1E, false}},      {"s", {0x1F, false}},
        {"d", {0x20, false}},      {"f", {0x21, false}},      {"g", {0x22, false}},
        {"h", {0x23, false}},      {"j", {0x24, false}},      {"k", {0x25, false}},
        {"l", {0x26, false}},      {"lshift", {0x2A, false}}, {"z", {0x2C, false}},
        {"x", {0x2D, false}},      {"c", {0x2E, false}},      {"v", {0x2F, false}},
        {"b", {0x30, false}},      {"n", {0x31, false}},      {"m", {0x32, false}},
        {"rshift", {0x36, false}}, {"lalt", {0x38, false}},   {"space", {0x39, false}},
        {"capslock", {0x3A, false}},
        {"minus", {0x0C, false}},  {"equals", {0x0D, false}}, {"lbracket", {0x1A, false}},
        {"rbracket", {0x1B, false}}, {"semicolon", {0x27, false}},
        {"apostrophe", {0x28, false}}, {"grave", {0x29, false}},
        {"backslash", {0x2B, false}}, {"comma", {0x33, false}},  {"period", {0x34, false}},
        {"slash", {0x35, false}},  {"numlock", {0x45, false}}, {"scrolllock", {0x46, false}},
        {"kpstar", {0x37, false}}, {"kpminus", {0x4A, false}}, {"kpplus", {0x4E, false}},
        {"kpperiod", {0x53, false}},
        {"f1", {0x3B, false}},     {"f2", {0x3C, false}},     {"f3", {0x3D, false}},
        {"f4", {0x3E, false}},     {"f5", {0x3F, false}},     {"f6", {0x40, false}},
        {"f7", {0x41, false}},     {"f8", {0x42, false}},     {"f9", {0x43, false}},
        {"f10", {0x44, false}},    {"f11", {0x57, false}},    {"f12", {0x58, false}},
        // The keypad digits: the codes the second bank of cursor keys repeats with its prefix.
        {"kp7", {0x47, false}},    {"kp8", {0x48, false}},    {"kp9", {0x49, false}},
        {"kp4", {0x4B, false}},    {"kp5", {0x4C, false}},    {"kp6", {0x4D, false}},
        {"kp1", {0x4F, false}},    {"kp2", {0x50, false}},    {"kp3", {0x51, false}},
        {"kp0", {0x52, false}},
        {"rctrl", {0x1D, true}},   {"ralt", {0x38, true}},    {"kpenter", {0x1C, true}},
        {"kpslash", {0x35, true}},
        {"home", {0x47, true}},    {"up", {0x48, true}},      {"pgup", {0x49, true}},
        {"left", {0x4B, true}},    {"right", {0x4D, true}},   {"end", {0x4F, true}},
        {"down", {0x50, true}},    {"pgdn", {0x51, true}},    {"insert", {0x52, true}},
        {"delete", {0x53, true}},
    };
    // clang-format on
    return table;
}

// The comparison is exact, so "Esc" is not found; a caller that accepts capitals must lower them
// first. The pointer leads into the table and is not the caller's to free.
const key_code* find_key(std::string_view name) {
    for (const auto& k : key_name_table()) {
        if (k.name == name) return &k.key;
    }
    return nullptr;
}

// Both halves of the code must match: 48h without the prefix is "kp8", with it "up".
std::string_view key_name(key_code key) {
    for (const auto& k : key_name_table()) {
        if (k.key == key) return k.name;
    }
    return {};
}

// The prefix must go first, since it changes how the next byte is read: "up" gives E0h 48h.
void append_make(key_code key, std::vector<byte>& bytes) {
    if (key.extended) bytes.push_back(extended_prefix);
    bytes.push_back(key.code);
}

// The prefix is sent unchanged and the code alone gets bit 7: "up" gives E0h C8h, "esc" gives 81h.
void append_break(key_code key, std::vector<byte>& bytes) {
    if (key.extended) bytes.push_back(extended_prefix);
    bytes.push_back(byte(key.code | break_bit));
}
