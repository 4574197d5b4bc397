// The fixture of the real-mode unit tests: a PC powered on afresh in real mode for every test,
// whose stops (run-time errors) come back to the test as exceptions.
#pragma once
#include "pc/hw/address_space.h"
#include "tests/support/machine_fixture.h"
#include <string>
#include <vector>

using real_mode_test = machine_test;

// The exit status the call stopped the program with, or -1 when it returned.
template <class Call> int stop_status(Call call) {
    try {
        call();
    } catch (const machine_stopped& stop) {
        return stop.status;
    }
    return -1;
}

// The whole real-mode address space, to show that an operation wrote nowhere but where it should.
inline std::vector<byte> memory_snapshot() { return {pc_memory, pc_memory + address_space_size}; }

// The linear addresses at which `after` differs from `before`, outside [from, from + count).
inline std::vector<dword> changes_outside(const std::vector<byte>& before, dword from,
                                          dword count) {
    std::vector<dword> changed;
    for (dword a = 0; a < address_space_size; ++a)
        if ((a < from || a >= from + count) && pc_memory[a] != before[a]) changed.push_back(a);
    return changed;
}
