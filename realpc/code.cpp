// Code addresses of the program's routines: one stub per routine in the program's segment,
// PUSH dword routine (66h 68h imm32) and JMP near interrupt_entry (E9h rel16). CALL FAR
// through a vector is in entry.S.
#include "platform/code.h"
#include "io.h"
#include "platform/runtime16.h"

extern "C" void interrupt_entry();

namespace {

constexpr int max_routines = 16;
constexpr word stub_bytes = 16;
constexpr word jump_end = 9; // offset just past the JMP, where its displacement counts from

byte stubs[max_routines][stub_bytes];
routine owners[max_routines];
int stub_count = 0;

} // namespace

far_ptr code_address(routine r) {
    int i = 0;
    while (i < stub_count && owners[i] != r) ++i;
    if (i == stub_count) {
        if (stub_count == max_routines) runtime_error(203);
        byte* s = stubs[i];
        dword target = dword(r);
        s[0] = 0x66;
        s[1] = 0x68;
        for (int k = 0; k < 4; ++k) s[2 + k] = byte(target >> (8 * k));
        word displacement = word(offset_of(reinterpret_cast<const void*>(&interrupt_entry)) -
                                 (offset_of(s) + jump_end));
        s[6] = 0xE9;
        s[7] = low_byte(displacement);
        s[8] = high_byte(displacement);
        owners[i] = r;
        ++stub_count;
    }
    return {offset_of(stubs[i]), code_segment()};
}
