/*
 * Checks that script text becomes key bytes at the right frames and that those bytes are handed
 * out once. Text goes through parse_key_script, by way of parse_ok where it should succeed and
 * directly where it should fail, and the result is compared with expected bytes, frames or
 * messages. The name table is tested by itself. The last test gives parsed events to key_schedule
 * and asks for them with retrace numbers that never go back.
 */
#include "host/keys/key_names.h"
#include "host/keys/key_script.h"
#include <gtest/gtest.h>

namespace {

using bytes = std::vector<byte>;

// EXPECT is used because ASSERT cannot stand in a function that returns a value. After a failure
// the caller still gets a list, so tests check its size before they index it.
std::vector<key_event> parse_ok(const std::string& text) {
    std::vector<key_event> events;
    key_script_error error;
    EXPECT_TRUE(parse_key_script(text, events, error))
        << "line " << error.line << ": " << error.what;
    return events;
}

struct good_line {
    const char* line;
    std::uint64_t frame;
    bytes expected;
};

TEST(KeyScript, GoodLinesGiveTheirBytes) {
    // A release is the press code with 0x80 added, and extended keys put 0xE0 before either: right
    // is E0 4D pressed and E0 CD released. Bare hex tokens pass through as they are, and a line's
    // keys join into one event.
    const good_line cases[] = {
        {"5 +right", 5, {0xE0, 0x4D}},
        {"15 -right", 15, {0xE0, 0xCD}},
        {"1 +left -left", 1, {0xE0, 0x4B, 0xE0, 0xCB}},
        {"2 +up -down", 2, {0xE0, 0x48, 0xE0, 0xD0}},
        {"20 +esc", 20, {0x01}},
        {"21 -esc", 21, {0x81}},
        {"3 e0 4d", 3, {0xE0, 0x4D}},
        {"3 E0 4D", 3, {0xE0, 0x4D}},
        {"3 1 ff 0", 3, {0x01, 0xFF, 0x00}},
        {"7 +a -z +0 -9", 7, {0x1E, 0xAC, 0x0B, 0x8A}},
        {"7 +q +p +m", 7, {0x10, 0x19, 0x32}},
        {"8 +i +j +k +l", 8, {0x17, 0x24, 0x25, 0x26}},
        {"9 +space +enter +tab +backspace", 9, {0x39, 0x1C, 0x0F, 0x0E}},
        {"9 +lshift -rshift +lctrl +lalt", 9, {0x2A, 0xB6, 0x1D, 0x38}},
        {"9 +rctrl -ralt", 9, {0xE0, 0x1D, 0xE0, 0xB8}},
        {"9 +insert +delete +home +end", 9, {0xE0, 0x52, 0xE0, 0x53, 0xE0, 0x47, 0xE0, 0x4F}},
        {"9 +pgup -pgdn", 9, {0xE0, 0x49, 0xE0, 0xD1}},
        {"9 +f1 +f10 +f11 -f12", 9, {0x3B, 0x44, 0x57, 0xD8}},
        {"9 +kp0 +kp5 -kp9", 9, {0x52, 0x4C, 0xC9}},
        {"9 +Right", 9, {0xE0, 0x4D}},
        {"  4\t+esc   # comment after the keys\r", 4, {0x01}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto events = parse_ok(c.line);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].frame, c.frame);
        EXPECT_EQ(events[0].bytes, c.expected);
    }
}

TEST(KeyScript, EveryNamedKeyHasALegalMakeCode) {
    // Codes below 0x80 leave bit 7 free to mark a release. k is a reference because the last check
    // compares addresses: of two entries with one name, find_key can return only one.
    for (const auto& k : key_name_table()) {
        SCOPED_TRACE(std::string(k.name));
        EXPECT_GE(k.key.code, 0x01);
        EXPECT_LT(k.key.code, 0x80);
        EXPECT_EQ(find_key(k.name), &k.key) << "a name stands twice in the table";
    }
}

TEST(KeyScript, CommentsAndBlankLinesAreSkippedAndFramesSortStably) {
    auto events = parse_ok("# hold Right for 10 frames\n"
                           "\n"
                           "15 -right\n"
                           "   \n"
                           "5 +right\n"
                           "15 +esc\n"
                           "#20 +esc\n"
                           "15 -esc");
    // Frame 5 comes first although it is written later, and the three events at frame 15 keep
    // their text order.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].frame, 5u);
    EXPECT_EQ(events[1].bytes, (bytes{0xE0, 0xCD}));
    EXPECT_EQ(events[2].bytes, (bytes{0x01}));
    EXPECT_EQ(events[3].bytes, (bytes{0x81}));
}

TEST(KeyScript, BadLinesNameTheirLine) {
    using namespace std::string_view_literals;
    const struct {
        // A string_view carries its length, so the script with an embedded NUL reaches the parser
        // whole.
        std::string_view text;
        std::size_t line;
        const char* what; // a part of the message
    } cases[] = {
        {"x +esc", 1, "bad frame number 'x'"},
        {"5 +esc\n-3 +esc", 2, "bad frame number '-3'"},
        {"5 +esc\n\n# c\n0 +esc", 4, "frame 0"},
        {"12a +esc", 1, "bad frame number"},
        {"99999999999999999999 +esc", 1, "bad frame number"},
        {"5", 1, "no keys"},
        {"5 # +esc", 1, "no keys"},
        {"5 +esc\n6 +escape", 2, "unknown key name 'escape'"},
        {"5 +", 1, "unknown key name ''"},
        {"5 -f13", 1, "unknown key name 'f13'"},
        {"5 100", 1, "unknown token '100'"},
        {"5 0x4d", 1, "unknown token '0x4d'"},
        {"5 esc", 1, "unknown token 'esc'"},
        {"5 +esc g0", 1, "unknown token 'g0'"},
        // A byte that would not print is shown, the quote closed after it: a NUL would end the
        // message there.
        {"5 +e\0sc"sv, 1, "unknown key name 'e\\x00sc'"},
        {"5 4\x01 +esc"sv, 1, "unknown token '4\\x01'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        std::vector<key_event> events;
        key_script_error error;
        EXPECT_FALSE(parse_key_script(c.text, events, error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_NE(error.what.find(c.what), std::string::npos) << error.what;
        EXPECT_TRUE(events.empty());
    }
}

TEST(KeyScript, ScheduleHandsOutEachEventOnceAtItsFrame) {
    key_schedule schedule(parse_ok("2 +a\n4 -a\n4 +esc\n9 -esc\n"));
    bytes got;
    schedule.take_due(1, got);
    EXPECT_TRUE(got.empty());
    schedule.take_due(2, got);
    EXPECT_EQ(got, (bytes{0x1E}));
    got.clear();
    // take_due adds to what got already holds, so got is cleared between checks. Asking for frame
    // 2 again gives nothing new.
    schedule.take_due(2, got);
    schedule.take_due(3, got);
    EXPECT_TRUE(got.empty());
    schedule.take_due(4, got);
    EXPECT_EQ(got, (bytes{0x9E, 0x01}));
    got.clear();
    // A retrace skipped over still delivers what was due at it, late rather than never.
    schedule.take_due(20, got);
    EXPECT_EQ(got, (bytes{0x81}));
    EXPECT_TRUE(schedule.finished());
}

} // namespace
