// Code addresses. Interrupt vectors and far calls hold addresses, not host function pointers:
// this registry maps a real-mode segment:offset, or a protected-mode selector:offset, to the host
// routine that stands there. What runs the routines (and faults where none stands) is the CPU.
#pragma once
#include "platform/code.h"
#include "platform/dpmi.h"
#include <functional>

using code_body = std::function<void()>;

constexpr word program_code_segment = 0x0800; // real-mode programs' code
constexpr word dos_code_segment = 0x0070;     // DOS kernel entry points
constexpr word bios_code_segment = 0xF000;    // ROM BIOS

constexpr word program_code_selector_value = 0x0167; // the 32-bit program's code selector
constexpr word program_data_selector_value = 0x016F; // and its data selector
constexpr word host_code_selector = 0x0010;          // the DPMI host's and extender's own code

// Real mode. code_address (platform/code.h) gives a program routine its address in the
// program's code segment, as taking a function's far address does.
void place_code(far_ptr at, code_body body);
const code_body* find_code(far_ptr at); // null where nothing stands
bool code_exists(far_ptr at);
void remove_code(far_ptr at);

// Protected mode: {pm_code_offset(r), program_code_selector()} is a program routine's address.
void place_pm_code(pm_address at, code_body body);
const code_body* find_pm_code(pm_address at);
// A table of `count` routines of one kind, `stride` bytes apart from `first` on (a host's row of
// interrupt stubs): one registry entry, whose body is told the index of the stub called. An
// address between two stubs names no code. A routine placed singly at a stub's address stands
// in front of the stub.
using indexed_code_body = std::function<void(dword index)>;
void place_pm_code_table(pm_address first, dword count, dword stride, indexed_code_body body);
// The table whose stub stands at `at`, with the stub's index; null where there is none.
const indexed_code_body* find_pm_code_in_table(pm_address at, dword& index);
bool pm_code_exists(pm_address at);

// Forgets every placed routine (machine reset).
void code_reset();
