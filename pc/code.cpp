/*
 * Keeps two maps from address to routine, one for real mode and one for protected mode, and runs
 * what stands at an address as an interrupt routine. A program routine gets its address on the
 * first request; the address is remembered by function pointer and the routine placed there in the
 * same step, so it can be called at once. A call looks the address up, runs the body and puts the
 * interrupt flag back; an address without an entry goes to machine_fault.
 */
#include "pc/code.h"
#include "pc/cpu.h"
#include "pc/machine.h"
#include <cstdio>
#include <map>

namespace {

std::map<dword, code_body> real_mode_code;          // key: segment << 16 | offset
std::map<std::uint64_t, code_body> protected_mode_code; // key: selector << 32 | offset
std::map<routine, far_ptr> program_routines;
std::map<routine, dword> program_pm_routines;
word next_program_offset = 0x0100;
dword next_program_pm_offset = 0x1000;

// Different pairs are different keys even where they name the same memory: 0800:0100 gives
// 08000100h and 0810:0000 gives 08100000h, though both are linear 8100h. A routine is found only
// under the exact pair it was placed at.
dword key_of(far_ptr at) { return dword(at.segment) << 16 | at.offset; }
std::uint64_t key_of(pm_address at) { return std::uint64_t(at.selector) << 32 | at.offset; }

std::string describe(far_ptr at) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", at.segment, at.offset);
    return text;
}

std::string describe(pm_address at) {
    char text[24];
    std::snprintf(text, sizeof text, "%04X:%08X", at.selector, at.offset);
    return text;
}

} // namespace

// Routines are laid out 16 bytes apart, as if each were a short stub in the code segment.
far_ptr code_address(routine r) {
    auto found = program_routines.find(r);
    if (found != program_routines.end()) return found->second;
    far_ptr at = {next_program_offset, program_code_segment};
    next_program_offset = word(next_program_offset + 16);
    program_routines[r] = at;
    place_code(at, r);
    return at;
}

void place_code(far_ptr at, code_body body) { real_mode_code[key_of(at)] = std::move(body); }
bool code_exists(far_ptr at) { return real_mode_code.count(key_of(at)) != 0; }
void remove_code(far_ptr at) { real_mode_code.erase(key_of(at)); }

// PUSHF then CALL FAR; the routine's IRET pops the flags, and with them the interrupt flag.
void call_interrupt_routine(far_ptr at) {
    auto found = real_mode_code.find(key_of(at));
    if (found == real_mode_code.end())
        machine_fault("control passed to " + describe(at) + ", where no code stands");
    bool saved_flag = interrupts_enabled();
    // A copy, so that the running body stays alive if the routine replaces or removes its own
    // entry.
    code_body body = found->second;
    body();
    set_interrupt_flag(saved_flag);
}

word program_code_selector() { return program_code_selector_value; }
word program_data_selector() { return program_data_selector_value; }

dword pm_code_offset(routine r) {
    auto found = program_pm_routines.find(r);
    if (found != program_pm_routines.end()) return found->second;
    dword offset = next_program_pm_offset;
    next_program_pm_offset += 16;
    program_pm_routines[r] = offset;
    place_pm_code({offset, program_code_selector_value}, r);
    return offset;
}

void place_pm_code(pm_address at, code_body body) {
    protected_mode_code[key_of(at)] = std::move(body);
}
bool pm_code_exists(pm_address at) { return protected_mode_code.count(key_of(at)) != 0; }

void call_pm_interrupt_routine(pm_address at) {
    auto found = protected_mode_code.find(key_of(at));
    if (found == protected_mode_code.end())
        machine_fault("control passed to " + describe(at) + ", where no code stands");
    bool saved_flag = interrupts_enabled();
    code_body body = found->second;
    body();
    set_interrupt_flag(saved_flag);
}

// The address maps must go with the code maps: code_address or pm_code_offset would otherwise hand
// out a remembered address without placing the routine there again.
void code_reset() {
    real_mode_code.clear();
    protected_mode_code.clear();
    program_routines.clear();
    program_pm_routines.clear();
    next_program_offset = 0x0100;
    next_program_pm_offset = 0x1000;
}
