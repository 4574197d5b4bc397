// kbd16 on the emulated PC: key bytes come in through the keyboard controller and interrupt 9,
// with the BIOS handler behind the unit's.
#include "pc/bios/bios_keyboard.h"
#include "pc/hw/code_registry.h"
#include "pc/hw/cpu.h"
#include "pc/hw/cpu.h"
#include "pc/hw/pic.h"
#include "pc/hw/keyboard_controller.h"
#include "pc/hw/io_bus.h"
#include "tests/support/key_events.h"
#include "tests/units16/real_mode.h"
#include "units16/kbd16.h"
#include <array>
#include <set>
#include <string>

namespace {

class kbd16_test : public real_mode_test {
protected:
    // The unit's installed state outlives the machine; leave it uninstalled for the next test.
    void leave_program() override { remove_keyboard(); }
};

// One byte from the keyboard, serviced by whatever handler vector 9 names.
void key_byte(byte b) {
    keyboard_put_on_line(b);
    interrupt_point();
    ASSERT_FALSE(pic_irq1_pending());
}

std::set<int> entries_set(const byte* array) {
    std::set<int> set;
    for (int k = 0; k < 128; ++k) {
        EXPECT_LE(array[k], 1) << "entry " << k;
        if (array[k]) set.insert(k);
    }
    return set;
}

struct key_step {
    byte b;
    std::set<int> down, hit; // the entries that are 1 after the byte
};

struct key_sequence {
    const char* name;
    std::vector<key_step> steps;
};

class key_sequence_test : public kbd16_test, public ::testing::WithParamInterface<key_sequence> {};

// After every byte: both arrays exactly as listed, and no keystroke waiting for DOS or the BIOS.
TEST_P(key_sequence_test, arrays_follow_the_bytes) {
    install_keyboard();
    for (const key_step& step : GetParam().steps) {
        SCOPED_TRACE("after byte " + std::to_string(step.b));
        key_byte(step.b);
        EXPECT_EQ(entries_set(key_down), step.down);
        EXPECT_EQ(entries_set(key_hit), step.hit);
        EXPECT_FALSE(bios_keystroke_waiting());
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    cases, key_sequence_test,
    ::testing::Values(
        key_sequence{"make_then_break", {{0x1E, {0x1E}, {0x1E}}, {0x9E, {}, {0x1E}}}},
        key_sequence{"repeats_while_held",
                     {{0x1E, {0x1E}, {0x1E}}, {0x1E, {0x1E}, {0x1E}}, {0x1E, {0x1E}, {0x1E}}}},
        key_sequence{"two_keys_overlapping",
                     {{0x2A, {0x2A}, {0x2A}}, {0x1E, {0x1E, 0x2A}, {0x1E, 0x2A}},
                      {0xAA, {0x1E}, {0x1E, 0x2A}}, {0x9E, {}, {0x1E, 0x2A}}}},
        // E0h is the break code of key 60h: it clears key_down[60h] and leaves key_hit alone.
        key_sequence{"prefix_clears_entry_60h",
                     {{0x60, {0x60}, {0x60}}, {0xE0, {}, {0x60}}}},
        key_sequence{"separate_up_arrow_like_keypad_8",
                     {{0xE0, {}, {}}, {0x48, {0x48}, {0x48}}, {0xE0, {0x48}, {0x48}},
                      {0xC8, {}, {0x48}}}},
        key_sequence{"right_ctrl_like_left_ctrl",
                     {{0xE0, {}, {}}, {0x1D, {0x1D}, {0x1D}}, {0xE0, {0x1D}, {0x1D}},
                      {0x9D, {}, {0x1D}}}},
        key_sequence{"byte_00h_is_key_0", {{0x00, {0x00}, {0x00}}}},
        key_sequence{"byte_FFh_releases_key_7Fh", {{0x7F, {0x7F}, {0x7F}}, {0xFF, {}, {0x7F}}}},
        key_sequence{"typing_keys_reach_no_buffer",
                     {{0x1E, {0x1E}, {0x1E}}, {0x9E, {}, {0x1E}}, {0x39, {0x39}, {0x1E, 0x39}},
                      {0x1C, {0x1C, 0x39}, {0x1C, 0x1E, 0x39}}}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

class dos_machine_keys : public kbd16_test, public ::testing::WithParamInterface<key_events> {};

// Every byte reaches the unit, also one that follows its prefix at once.
TEST_P(dos_machine_keys, every_byte_reaches_the_unit) {
    install_keyboard();
    int n = 0;
    for (const key_batch& batch : GetParam().batches) {
        SCOPED_TRACE("batch " + std::to_string(n++));
        send_batch(batch.bytes);
        EXPECT_EQ(entries_set(key_down), batch.down);
        EXPECT_FALSE(bios_keystroke_waiting());
    }
    const std::vector<byte>& pressed = GetParam().pressed;
    EXPECT_EQ(entries_set(key_hit), std::set<int>(pressed.begin(), pressed.end()));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(as_a_dos_machine_sends_them, dos_machine_keys,
                         ::testing::ValuesIn(dos_key_events()),
                         [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST_F(kbd16_test, install_hooks_interrupt_9_in_front_of_the_previous_handler) {
    disable_interrupts();
    install_keyboard();
    EXPECT_TRUE(interrupts_enabled());
    EXPECT_EQ(old_keyboard_vector, bios_keyboard_handler);
    EXPECT_EQ(get_vector(9), code_address(keyboard_isr));
    disable_interrupts();
    remove_keyboard();
    EXPECT_TRUE(interrupts_enabled());
    EXPECT_EQ(get_vector(9), bios_keyboard_handler);
    EXPECT_EQ(old_keyboard_vector, bios_keyboard_handler);
}

// The BIOS still sees every byte: after removal it knows the shift state the unit let through,
// and keystrokes reach the type-ahead buffer again.
TEST_F(kbd16_test, keystrokes_reach_the_buffer_again_after_remove) {
    install_keyboard();
    key_byte(0x2A); // left Shift down, while installed
    EXPECT_FALSE(bios_keystroke_waiting());
    remove_keyboard();
    key_byte(0x1E);
    ASSERT_TRUE(bios_keystroke_waiting());
    EXPECT_EQ(bios_take_keystroke(), 0x1E41); // 'A': the BIOS kept the shift
    EXPECT_EQ(key_down[0x1E], 0) << "the arrays change no more once removed";
}

// Only the low byte of the tail pointer is copied; the high byte of the head stays as it was.
TEST_F(kbd16_test, emptying_the_buffer_copies_one_byte) {
    install_keyboard();
    poke_byte(bios_data_segment, bda_buffer_head + 1, 0x12);
    key_byte(0x1E);
    EXPECT_EQ(peek_byte(bios_data_segment, bda_buffer_head),
              peek_byte(bios_data_segment, bda_buffer_tail));
    EXPECT_NE(peek_byte(bios_data_segment, bda_buffer_tail), bda_buffer_start)
        << "the BIOS stored no keystroke, so nothing was copied";
    EXPECT_EQ(peek_byte(bios_data_segment, bda_buffer_head + 1), 0x12);
}

TEST_F(kbd16_test, a_second_use_clears_both_arrays) {
    install_keyboard();
    key_byte(0x1E);
    key_byte(0x30);
    remove_keyboard();
    install_keyboard();
    EXPECT_TRUE(entries_set(key_down).empty());
    EXPECT_TRUE(entries_set(key_hit).empty());
    EXPECT_EQ(old_keyboard_vector, bios_keyboard_handler);
}

TEST_F(kbd16_test, a_key_held_across_remove_stays_down) {
    install_keyboard();
    key_byte(0x4B);
    remove_keyboard();
    key_byte(0xCB);
    EXPECT_EQ(key_down[0x4B], 1);
    EXPECT_EQ(key_hit[0x4B], 1);
}

// A second install must not save the unit's own handler as the previous one: a key byte would
// then chain into itself without end.
TEST_F(kbd16_test, a_second_install_while_installed_changes_nothing) {
    install_keyboard();
    key_byte(0x1E);
    install_keyboard();
    EXPECT_EQ(old_keyboard_vector, bios_keyboard_handler);
    EXPECT_EQ(key_down[0x1E], 1) << "the arrays were not cleared";
    key_byte(0x9E);
    EXPECT_EQ(key_down[0x1E], 0);
    remove_keyboard();
    EXPECT_EQ(get_vector(9), bios_keyboard_handler);
}

// Before any install the saved vector is zero (as at program start); putting it in vector 9
// would send the next key byte nowhere.
TEST_F(kbd16_test, remove_before_install_leaves_the_vector) {
    static int calls;
    calls = 0;
    far_ptr other_handler = {0x0100, 0x9000};
    place_code(other_handler, [] {
        ++calls;
        port_out(0x20, 0x20);
    });
    set_vector(9, other_handler);
    old_keyboard_vector = {0, 0};
    remove_keyboard();
    EXPECT_EQ(get_vector(9), other_handler);
    key_byte(0x1E);
    EXPECT_EQ(calls, 1);
}

// An independent copy of the US layout: each row names a key's make code and the characters
// printed on it (letters by their upper-case form, both cases typing the key).
std::array<byte, 256> expected_scan_codes() {
    struct row {
        byte code;
        std::string characters;
    };
    const row rows[] = {{0x02, "1!"},  {0x03, "2@"}, {0x04, "3#"},  {0x05, "4$"}, {0x06, "5%"},
                        {0x07, "6^"},  {0x08, "7&"}, {0x09, "8*"},  {0x0A, "9("}, {0x0B, "0)"},
                        {0x0C, "-_"},  {0x0D, "=+"}, {0x1A, "[{"},  {0x1B, "]}"}, {0x27, ";:"},
                        {0x28, "'\""}, {0x29, "`~"}, {0x2B, "\\|"}, {0x33, ",<"}, {0x34, ".>"},
                        {0x35, "/?"},  {0x39, " "}};
    const std::pair<byte, std::string> letter_runs[] = {
        {0x10, "QWERTYUIOP"}, {0x1E, "ASDFGHJKL"}, {0x2C, "ZXCVBNM"}};
    std::array<byte, 256> expected{};
    for (const row& r : rows)
        for (char c : r.characters) expected[byte(c)] = r.code;
    for (const auto& [first, letters] : letter_runs)
        for (std::size_t i = 0; i < letters.size(); ++i) {
            expected[byte(letters[i])] = byte(first + i);
            expected[byte(letters[i] - 'A' + 'a')] = byte(first + i);
        }
    return expected;
}

TEST(scan_code_of, every_byte_against_the_us_layout) {
    std::array<byte, 256> expected = expected_scan_codes();
    for (int ch = 0; ch < 256; ++ch)
        EXPECT_EQ(scan_code_of(byte(ch)), expected[ch]) << "character " << ch;
    EXPECT_EQ(expected['a'], 0x1E);
    EXPECT_EQ(expected['A'], 0x1E);
    EXPECT_EQ(expected['!'], 0x02);
}

} // namespace
