// Code addresses. Interrupt vectors and far calls hold addresses, not host function pointers:
// this registry maps a real-mode segment:offset, or a protected-mode selector:offset, to the host
// routine that stands there. Jumping to an address that names no routine is a machine fault.
#pragma once
#include "pc/types.h"
#include <functional>

using routine = void (*)();
using code_body = std::function<void()>;

constexpr word program_code_segment = 0x0800; // real-mode programs' code
constexpr word dos_code_segment = 0x0070;     // DOS kernel entry points
constexpr word bios_code_segment = 0xF000;    // ROM BIOS

constexpr word program_code_selector_value = 0x0167; // the 32-bit program's code selector
constexpr word program_data_selector_value = 0x016F; // and its data selector
constexpr word host_code_selector = 0x0010;          // the DPMI host's and extender's own code

// Real mode. code_address gives a program routine its address in the program's code segment
// (the same routine always gets the same address), as taking a function's far address does.
far_ptr code_address(routine r);
void place_code(far_ptr at, code_body body);
// Calls what stands at `at` as an interrupt routine: pushes the flags and makes a far call, the
// routine's IRET restoring the interrupt flag. A machine fault if nothing stands there.
void call_interrupt_routine(far_ptr at);
bool code_exists(far_ptr at);
void remove_code(far_ptr at);

// Protected mode. pm_code_offset gives a program routine its offset in the program's code
// selector; a full address is {pm_code_offset(r), program_code_selector()}.
word program_code_selector();
word program_data_selector();
dword pm_code_offset(routine r);
void place_pm_code(pm_address at, code_body body);
// A table of `count` routines of one kind, `stride` bytes apart from `first` on (a host's row of
// interrupt stubs): one registry entry, whose body is told the index of the stub called. An
// address between two stubs names no code. A routine placed singly at a stub's address stands
// in front of the stub.
using indexed_code_body = std::function<void(dword index)>;
void place_pm_code_table(pm_address first, dword count, dword stride, indexed_code_body body);
void call_pm_interrupt_routine(pm_address at);
bool pm_code_exists(pm_address at);

// Forgets every placed routine (machine reset).
void code_reset();
