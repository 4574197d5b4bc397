// Arbitrary byte streams from the keyboard to the installed driver, mixed with the main
// program's calls. Each input is a list of operations: an operation byte, whose low three bits
// choose what happens, and for most of them an argument byte.
//   0-3: the keyboard sends the argument   4: the argument is put on the line at once
//   5: keystate(argument)                   6: keypress()   7: kb_clearbuf()
// After every operation the driver's data and the BIOS type-ahead buffer must be sound.
#include "kbd32/velmorkb.h"
#include "pc/bios/bios_keyboard.h"
#include "pc/dpmi/dpmi_host.h"
#include "pc/hw/cpu.h"
#include "pc/hw/pic.h"
#include "pc/hw/keyboard_controller.h"
#include "pc/machine.h"
#include "pc/stop.h"
#include "pc/hw/address_space.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "fuzz_kbd32: %s\n", what);
    std::abort();
}

void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

bool buffer_pointer_sound(word p) {
    return p >= bda_buffer_start && p < bda_buffer_end && (p - bda_buffer_start) % 2 == 0;
}

// The harness's own checks, not code under test: left out of the coverage instrumentation, so
// that their hundreds of comparisons per operation neither cost a callback each nor feed the
// fuzzer features that say nothing about the driver.
__attribute__((no_sanitize("coverage"))) void check_invariants() {
    check(numkeyspressed <= 20, "numkeyspressed above 20");
    for (int k = 0; k < 128; ++k) {
        check(keyb[k] <= 1, "keyb value other than 0 or 1");
        check(oldkeyb[k] <= 1, "oldkeyb value other than 0 or 1");
    }
    check(keyevent <= 1, "keyevent other than 0 or 1");
    word head = peek_word(bios_data_segment, bda_buffer_head);
    word tail = peek_word(bios_data_segment, bda_buffer_tail);
    check(buffer_pointer_sound(head), "type-ahead head outside the buffer");
    check(buffer_pointer_sound(tail), "type-ahead tail outside the buffer");
    // Each interrupt empties the buffer before the BIOS runs twice for its byte.
    word waiting = word((tail + (bda_buffer_end - bda_buffer_start) - head) %
                        (bda_buffer_end - bda_buffer_start) / 2);
    check(waiting <= 2, "more than two keystrokes left in the type-ahead buffer");
}

void program_start() {
    machine_reset(machine_settings{.mode = cpu_mode::protected_mode});
    std::memset(keyb, 0, sizeof keyb);
    std::memset(oldkeyb, 0, sizeof oldkeyb);
    std::memset(keyspressed, 0, sizeof keyspressed);
    numkeyspressed = 0;
    keyevent = 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    program_start();
    pm_address original{};
    dpmi_get_pm_vector(9, original);
    kb_init();
    check(kb_installed == 1, "kb_init did not install");
    std::size_t i = 0;
    while (i < size) {
        byte op = data[i++] & 7;
        byte arg = i < size ? data[i] : 0;
        if (op <= 5) ++i;
        if (op <= 3) {
            keyboard_send(arg);
            interrupt_point();
        } else if (op == 4) {
            keyboard_put_on_line(arg);
            interrupt_point();
        } else if (op == 5) {
            byte result = keystate(arg);
            check(result <= 3, "keystate above 3");
            check(arg < 128 || result == 0, "keystate of no key not 0");
            check(arg >= 128 || oldkeyb[arg] == keyb[arg], "keystate left the snapshot stale");
        } else if (op == 6) {
            check(keypress() <= 1, "keypress above 1");
            check(keyevent == 0, "keypress left the event set");
        } else {
            kb_clearbuf();
            check(numkeyspressed == 0, "kb_clearbuf left entries counted");
        }
        check_invariants();
    }
    kb_exit();
    pm_address now{};
    dpmi_get_pm_vector(9, now);
    check(now == original, "kb_exit did not restore the vector");
    check(kb_installed == 0, "kb_exit left kb_installed set");
    return 0;
}
