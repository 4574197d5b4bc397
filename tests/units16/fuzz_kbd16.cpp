// Feeds arbitrary key byte streams to the installed keyboard_isr, with the BIOS handler behind
// it. After every byte: the byte's entry as it says, key_hit never cleared, the type-ahead
// buffer empty and the BIOS data area's buffer pointers inside the buffer.
#include "pc/bios/bios_keyboard.h"
#include "pc/hw/cpu.h"
#include "pc/hw/cpu.h"
#include "pc/hw/pic.h"
#include "pc/hw/keyboard_controller.h"
#include "pc/machine.h"
#include "pc/stop.h"
#include "pc/hw/address_space.h"
#include "units16/kbd16.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_kbd16: %s\n", what);
        std::abort();
    }
}

bool pointer_in_buffer(word offset) {
    word p = peek_word(bios_data_segment, offset);
    return p >= bda_buffer_start && p < bda_buffer_end && (p - bda_buffer_start) % 2 == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return -1;
    machine_reset(machine_settings{});
    install_keyboard();
    byte hit_before[128];
    for (std::size_t i = 0; i < size; ++i) {
        std::memcpy(hit_before, key_hit, sizeof key_hit);
        byte b = data[i];
        keyboard_put_on_line(b);
        interrupt_point();
        check(key_down[b & 0x7F] == (b < 0x80 ? 1 : 0), "key_down does not follow the byte");
        for (int k = 0; k < 128; ++k)
            check(key_hit[k] == (hit_before[k] | (b == k ? 1 : 0)), "key_hit changed wrongly");
        check(!bios_keystroke_waiting(), "a keystroke was left in the type-ahead buffer");
        check(pointer_in_buffer(bda_buffer_head) && pointer_in_buffer(bda_buffer_tail),
              "a buffer pointer left the buffer");
    }
    remove_keyboard();
    check(get_vector(9) == bios_keyboard_handler, "vector 9 was not given back");
    return 0;
}
