// What the handler makes of byte sequences from the keyboard: key states and their
// classification by keystate, the queue of new keys and the key-event flag.
#include "driver_machine.h"
#include "tests/support/key_events.h"
#include <vector>

namespace {

struct step {
    enum kind { send, state, down, event, clear } what;
    byte value;  // the byte sent, or the key number
    byte expect; // keystate(value), keyb[value] or keypress()
};

step in(byte b) { return {step::send, b, 0}; }
step ks(byte k, byte result) { return {step::state, k, result}; }
step kd(byte k, byte down) { return {step::down, k, down}; }
step kp(byte result) { return {step::event, 0, result}; }
step cb() { return {step::clear, 0, 0}; }

struct script {
    const char* name;
    std::vector<step> steps;
    byte count;                // numkeyspressed at the end
    std::vector<byte> entries; // the first bytes of keyspressed at the end
};

void PrintTo(const script& s, std::ostream* os) { *os << s.name; }

std::vector<step> bytes_from(byte first, byte last) {
    std::vector<step> steps;
    for (int b = first; b <= last; ++b) steps.push_back(in(byte(b)));
    return steps;
}

std::vector<byte> numbers_from(byte first, byte last) {
    std::vector<byte> numbers;
    for (int b = first; b <= last; ++b) numbers.push_back(byte(b));
    return numbers;
}

std::vector<script> scripts() {
    std::vector<step> full_queue = bytes_from(0x02, 0x1A);
    full_queue.push_back(kd(0x1A, 1)); // not queued, but down all the same
    full_queue.push_back(kp(1));
    std::vector<step> all_breaks = bytes_from(0x80, 0xFF);
    all_breaks.push_back(kp(0));
    return {
        {"press_hold_release_idle",
         {ks(0x1E, 0), in(0x1E), ks(0x1E, 1), ks(0x1E, 2), ks(0x1E, 2), in(0x9E), ks(0x1E, 3),
          ks(0x1E, 0), ks(0x1E, 0)},
         1,
         {0x1E}},
        // Any interrupt renews the whole snapshot, so the press is already "seen".
        {"other_key_makes_a_press_read_held",
         {in(0x1E), in(0x30), ks(0x1E, 2), ks(0x30, 1)},
         2,
         {0x1E, 0x30}},
        {"other_key_makes_a_release_read_up",
         {in(0x1E), ks(0x1E, 1), in(0x9E), in(0xB0), ks(0x1E, 0)},
         1,
         {0x1E}},
        {"queue_stops_at_20", full_queue, 20, numbers_from(0x02, 0x15)},
        // The second byte still finds the snapshot taken before the key went down.
        {"typematic_repeat_queues_twice", {in(0x1E), in(0x1E), in(0x1E)}, 2, {0x1E, 0x1E}},
        // The snapshot taken at the break still shows the key down.
        {"make_break_make_queues_once", {in(0x1E), in(0x9E), in(0x1E)}, 1, {0x1E}},
        {"keystate_between_queues_twice",
         {in(0x1E), in(0x9E), ks(0x1E, 3), in(0x1E)},
         2,
         {0x1E, 0x1E}},
        {"other_byte_between_queues_twice",
         {in(0x1E), in(0x9E), in(0x30), in(0x1E)},
         3,
         {0x1E, 0x30, 0x1E}},
        // E0h reads as the break of key 60h; the extended key shares its plain twin's number.
        {"extended_prefix",
         {in(0x60), kd(0x60, 1), in(0xE0), kd(0x60, 0), kd(0x4B, 0), in(0x4B), kd(0x4B, 1)},
         2,
         {0x60, 0x4B}},
        {"controller_reply", {in(0x7A), kd(0x7A, 1), in(0xFA), kd(0x7A, 0)}, 1, {0x7A}},
        {"make_codes_set_the_event",
         {kp(0), in(0x1E), kp(1), kp(0), in(0x1E), kp(1), in(0x9E), kp(0)},
         2,
         {0x1E, 0x1E}},
        {"breaks_never_set_the_event", all_breaks, 0, {}},
        {"clearbuf_empties_the_queue_but_keeps_entries",
         {in(0x1E), in(0x30), cb(), kd(0x1E, 1), in(0x20)},
         1,
         {0x20, 0x30}},
    };
}

class key_states : public driver_test, public ::testing::WithParamInterface<script> {};

TEST_P(key_states, follow_the_bytes) {
    kb_init();
    ASSERT_EQ(kb_installed, 1);
    int n = 0;
    for (const step& s : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(n++));
        switch (s.what) {
        case step::send: key_byte(s.value); break;
        case step::state:
            EXPECT_EQ(keystate(s.value), s.expect) << "keystate(" << int(s.value) << ")";
            break;
        case step::down:
            EXPECT_EQ(keyb[s.value], s.expect) << "keyb[" << int(s.value) << "]";
            break;
        case step::event: EXPECT_EQ(keypress(), s.expect); break;
        case step::clear: kb_clearbuf(); break;
        }
    }
    EXPECT_EQ(numkeyspressed, GetParam().count);
    std::vector<byte> stored(keyspressed, keyspressed + GetParam().entries.size());
    EXPECT_EQ(stored, GetParam().entries);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(byte_sequences, key_states, ::testing::ValuesIn(scripts()),
                         [](const auto &info) { return std::string(info.param.name); });
// clang-format on

class dos_machine_keys : public driver_test, public ::testing::WithParamInterface<key_events> {};

// Every byte reaches the handler, also one that follows its prefix while the handler is still
// calling the previous handlers: a key let go reads as up, and every make code is queued.
TEST_P(dos_machine_keys, every_byte_reaches_the_driver) {
    kb_init();
    int n = 0;
    for (const key_batch& batch : GetParam().batches) {
        SCOPED_TRACE("batch " + std::to_string(n++));
        send_batch(batch.bytes);
        std::set<int> down;
        for (int k = 0; k < 128; ++k)
            if (keyb[k]) down.insert(k);
        EXPECT_EQ(down, batch.down);
    }
    EXPECT_EQ(std::vector<byte>(keyspressed, keyspressed + numkeyspressed), GetParam().pressed);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(as_a_dos_machine_sends_them, dos_machine_keys,
                         ::testing::ValuesIn(dos_key_events()),
                         [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST_F(driver_test, keys_outside_the_key_numbers_read_up_and_change_nothing) {
    kb_init();
    for (byte b : {0x1E, 0x30, 0x9E, 0x20, 0x39}) key_byte(b);
    keyarray keyb_before, oldkeyb_before;
    std::memcpy(keyb_before, keyb, sizeof keyb);
    std::memcpy(oldkeyb_before, oldkeyb, sizeof oldkeyb);
    for (int k = 128; k <= 255; ++k) EXPECT_EQ(keystate(byte(k)), 0) << "keystate(" << k << ")";
    EXPECT_EQ(0, std::memcmp(keyb_before, keyb, sizeof keyb));
    EXPECT_EQ(0, std::memcmp(oldkeyb_before, oldkeyb, sizeof oldkeyb));
    EXPECT_EQ(numkeyspressed, 4);
    EXPECT_EQ(keyevent, 1);
}

TEST_F(driver_test, kb_init_clears_states_and_event_but_not_the_queue) {
    std::memset(keyb, 1, sizeof keyb);
    std::memset(oldkeyb, 1, sizeof oldkeyb);
    keyevent = 1;
    for (int i = 0; i < 20; ++i) keyspressed[i] = byte(0x40 + i);
    numkeyspressed = 7;
    kb_init();
    for (int k = 0; k < 128; ++k) EXPECT_EQ(keystate(byte(k)), 0) << "keystate(" << k << ")";
    EXPECT_EQ(keypress(), 0);
    EXPECT_EQ(numkeyspressed, 7);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(keyspressed[i], 0x40 + i);
}

} // namespace
