/*
 * Ties real-mode and protected-mode addresses to host callables. Program routines receive an
 * address when one is first asked for, while other code is placed at an address its caller
 * chooses. Both kinds land in the same maps, so a lookup does not care which it finds; protected
 * mode also has tables for evenly spaced stubs.
 */
#include "pc/hw/code_registry.h"
#include <map>
#include <vector>

namespace {

struct pm_code_table {
    pm_address first;
    dword count;
    dword stride;
    indexed_code_body body;
};

struct code_registry {
    std::map<dword, code_body> real_mode;              // key: segment << 16 | offset
    std::map<std::uint64_t, code_body> protected_mode; // key: selector << 32 | offset
    std::vector<pm_code_table> pm_tables;
    std::map<routine, far_ptr> program_routines;
    std::map<routine, dword> program_pm_routines;
};

code_registry registry;

word next_program_offset = 0x0100;
dword next_program_pm_offset = 0x1000;

// The key is the pair, not the linear address: 0800:0100 and 0810:0000 name the same byte but are
// different entries.
dword key_of(far_ptr at) { return dword(at.segment) << 16 | at.offset; }
std::uint64_t key_of(pm_address at) { return std::uint64_t(at.selector) << 32 | at.offset; }

} // namespace

// Routines are laid out 16 bytes apart, as if each were a short stub in the code segment.
far_ptr code_address(routine r) {
    // A repeated request returns the first address, so a routine's address can be stored and
    // compared until the reset.
    auto found = registry.program_routines.find(r);
    if (found != registry.program_routines.end()) return found->second;
    far_ptr at = {next_program_offset, program_code_segment};
    next_program_offset = word(next_program_offset + 16);
    registry.program_routines[r] = at;
    place_code(at, r);
    return at;
}

// Placing code at an occupied address replaces the body there.
void place_code(far_ptr at, code_body body) { registry.real_mode[key_of(at)] = std::move(body); }

const code_body* find_code(far_ptr at) {
    auto found = registry.real_mode.find(key_of(at));
    // The pointer refers into the map: it outlasts other insertions, but not the removal of this
    // entry or a reset.
    return found == registry.real_mode.end() ? nullptr : &found->second;
}

bool code_exists(far_ptr at) { return find_code(at) != nullptr; }
void remove_code(far_ptr at) { registry.real_mode.erase(key_of(at)); }

word program_code_selector() { return program_code_selector_value; }
word program_data_selector() { return program_data_selector_value; }

dword pm_code_offset(routine r) {
    auto found = registry.program_pm_routines.find(r);
    if (found != registry.program_pm_routines.end()) return found->second;
    dword offset = next_program_pm_offset;
    next_program_pm_offset += 16;
    registry.program_pm_routines[r] = offset;
    place_pm_code({offset, program_code_selector_value}, r);
    return offset;
}

void place_pm_code(pm_address at, code_body body) {
    registry.protected_mode[key_of(at)] = std::move(body);
}

const code_body* find_pm_code(pm_address at) {
    auto found = registry.protected_mode.find(key_of(at));
    return found == registry.protected_mode.end() ? nullptr : &found->second;
}

void place_pm_code_table(pm_address first, dword count, dword stride, indexed_code_body body) {
    // Growing the vector may move the bodies, so a pointer from find_pm_code_in_table must not be
    // kept across this call.
    registry.pm_tables.push_back({first, count, stride, std::move(body)});
}

const indexed_code_body* find_pm_code_in_table(pm_address at, dword& index) {
    for (const pm_code_table& t : registry.pm_tables) {
        // The offset is checked before the unsigned subtraction, which would otherwise wrap to a
        // large distance.
        if (at.selector != t.first.selector || at.offset < t.first.offset) continue;
        dword distance = at.offset - t.first.offset;
        // With first offset 100h and stride 8, offset 148h is distance 48h, index 9; 14Ah falls
        // between stubs. Where tables overlap, the one placed first wins.
        if (distance % t.stride != 0 || distance / t.stride >= t.count) continue;
        index = distance / t.stride;
        return &t.body;
    }
    return nullptr;
}

bool pm_code_exists(pm_address at) {
    dword index = 0;
    return find_pm_code(at) != nullptr || find_pm_code_in_table(at, index) != nullptr;
}

// The default interrupt handlers' table goes too, so dpmi_reset has to run afterwards to place it
// again. Numbering restarts, so addresses handed out earlier may come to name other routines.
void code_reset() {
    registry.real_mode.clear();
    registry.protected_mode.clear();
    registry.pm_tables.clear();
    registry.program_routines.clear();
    registry.program_pm_routines.clear();
    next_program_offset = 0x0100;
    next_program_pm_offset = 0x1000;
}
