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

// The checks after byte b. They are the harness's, not code under test: left out of the coverage
// instrumentation, so that their hundreds of comparisons per byte neither cost a callback each
// nor feed the fuzzer features that say nothing about the driver.
__attribute__((no_sanitize("coverage"))) void check_after_byte(byte b, const byte* hit_before) {
    check(key_down[b & 0x7F] == (b < 0x80 ? 1 : 0), "key_down does not follow the byte");
    byte hit_expected[128];
    std::memcpy(hit_expected, hit_before, sizeof hit_expected);
    if (b < 128) hit_expected[b] |= 1;
    check(std::memcmp(key_hit, hit_expected, sizeof hit_expected) == 0, "key_hit changed wrongly");
    check(!bios_keystroke_waiting(), "a keystroke was left in the type-ahead buffer");
    check(pointer_in_buffer(bda_buffer_head) && pointer_in_buffer(bda_buffer_tail),
          "a buffer pointer left the buffer");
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
        check_after_byte(b, hit_before);
    }
    remove_keyboard();
    check(get_vector(9) == bios_keyboard_handler, "vector 9 was not given back");
    return 0;
}
