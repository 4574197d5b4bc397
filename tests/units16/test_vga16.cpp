// vga16's surfaces, pixels, lines, retrace wait and virtual screen, on the emulated PC.
#include "pc/hw/clock.h"
#include "pc/hw/io_bus.h"
#include "pc/runtime/runtime16.h"
#include "pc/hw/vga.h"
#include "tests/units16/real_mode.h"
#include "gfx32/vgahw.h"
#include "units16/vga16.h"
#include <algorithm>
#include <set>
#include <utility>

namespace {

// A surface in free conventional memory; the tests here take nothing from the heap.
constexpr word surface = 0x5000;
constexpr dword surface_start = dword(surface) << 4;
// The segment whose offset 0 is the byte right after `surface`.
constexpr word next_to_surface = surface + 64000 / 16;

using vga16_test = real_mode_test;

struct pixel_case {
    std::int16_t x, y;
    word offset;
};

class pixel_address_test : public real_mode_test,
                           public ::testing::WithParamInterface<pixel_case> {};

TEST_P(pixel_address_test, put_and_get_use_the_wrapping_address) {
    pixel_case c = GetParam();
    auto before = memory_snapshot();
    put_pixel(c.x, c.y, 0x9C, surface);
    EXPECT_EQ(peek_byte(surface, c.offset), 0x9C);
    EXPECT_TRUE(changes_outside(before, surface_start + c.offset, 1).empty());
    EXPECT_EQ(get_pixel(c.x, c.y, surface), 0x9C);
    EXPECT_EQ(get_pixel(std::int16_t(c.offset % 320), std::int16_t(c.offset / 320), surface), 0x9C);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    cases, pixel_address_test,
    ::testing::Values(pixel_case{0, 0, 0}, pixel_case{319, 199, 63999},
                      pixel_case{320, 0, 320},    // runs on into the next row: (0, 1)
                      pixel_case{-1, 1, 319},     // back onto the row above: (319, 0)
                      pixel_case{0, 205, 64},     // 65600 wraps to 64
                      pixel_case{256, 204, 0},    // exactly 65536
                      pixel_case{-320, 1, 0}, pixel_case{0, 410, 128},
                      pixel_case{-32768, 103, 192}));
// clang-format on

// Addresses of 64000 and more lie past the surface: nothing is written, and 0 is read even where
// the memory after the surface holds something else.
TEST_F(vga16_test, addresses_past_the_surface_are_neither_written_nor_read) {
    for (dword a = surface_start + 64000; a < surface_start + 0x10000 + 64; ++a)
        pc_memory[a] = 0x5A;
    const std::pair<std::int16_t, std::int16_t> outside[] = {
        {0, 200}, {100, 200}, {-1, 0}, {0, -1}, {0, -2}, {255, 204}, {319, 203}};
    auto before = memory_snapshot();
    for (auto [x, y] : outside) {
        put_pixel(x, y, 0xC3, surface);
        EXPECT_EQ(get_pixel(x, y, surface), 0) << x << ", " << y;
    }
    EXPECT_TRUE(changes_outside(before, 0, 0).empty());
}

struct line_case {
    const char* name;
    std::int16_t x1, y1, x2, y2;
    std::vector<std::pair<int, int>> pixels;
};

class draw_line_test : public real_mode_test, public ::testing::WithParamInterface<line_case> {};

// Every pixel the line sets, and no other byte anywhere.
TEST_P(draw_line_test, sets_exactly_these_pixels) {
    const line_case& c = GetParam();
    auto before = memory_snapshot();
    draw_line(c.x1, c.y1, c.x2, c.y2, 0x2F, surface);
    std::set<word> expected;
    for (auto [x, y] : c.pixels) expected.insert(word(x + 320 * y));
    std::set<word> drawn;
    for (dword offset = 0; offset < 64000; ++offset)
        if (peek_byte(surface, word(offset)) == 0x2F) drawn.insert(word(offset));
    EXPECT_EQ(drawn, expected);
    EXPECT_TRUE(changes_outside(before, surface_start, 64000).empty());
}

std::vector<std::pair<int, int>> column(int x, int from_y, int to_y) {
    std::vector<std::pair<int, int>> points;
    for (int y = std::min(from_y, to_y); y <= std::max(from_y, to_y); ++y) points.push_back({x, y});
    return points;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    cases, draw_line_test,
    ::testing::Values(
        line_case{"single_point", 5, 5, 5, 5, {{5, 5}}},
        line_case{"halfway_goes_diagonal", 0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
        line_case{"reversed_differs", 2, 1, 0, 0, {{2, 1}, {1, 0}, {0, 0}}},
        line_case{"shallow", 0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
        line_case{"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        line_case{"diagonal_up_left", 3, 3, 0, 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        line_case{"vertical_upwards", 10, 10, 10, 0, column(10, 10, 0)},
        line_case{"steep", 0, 0, 1, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}}},
        line_case{"runs_onto_next_row",
                  315, 0, 325, 0,
                  {{315, 0}, {316, 0}, {317, 0}, {318, 0}, {319, 0},
                   {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
        // (-2, 0) and (-1, 0) are the addresses 65534 and 65535, past the surface.
        line_case{"starts_before_the_surface", -2, 0, 2, 0, {{0, 0}, {1, 0}, {2, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct surface_pair {
    word source, dest;
};

class copy_surface_test : public real_mode_test,
                          public ::testing::WithParamInterface<surface_pair> {};

// Source and destination side by side, so that one byte too many or too few shows.
TEST_P(copy_surface_test, copies_all_64000_bytes_and_nothing_more) {
    auto [source, dest] = GetParam();
    for (dword i = 0; i < 64000; ++i) poke_byte(source, word(i), byte(i * 7 + i / 320));
    auto original = memory_snapshot();
    copy_surface(source, dest);
    for (dword i = 0; i < 64000; ++i) {
        ASSERT_EQ(peek_byte(dest, word(i)), byte(i * 7 + i / 320)) << "offset " << i;
        ASSERT_EQ(peek_byte(source, word(i)), byte(i * 7 + i / 320)) << "source offset " << i;
    }
    EXPECT_TRUE(changes_outside(original, linear_address(dest, 0), 64000).empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(cases, copy_surface_test,
                         ::testing::Values(surface_pair{surface, next_to_surface},
                                           surface_pair{next_to_surface, surface},
                                           surface_pair{surface, video_segment}));
// clang-format on

// Overlapping surfaces copy word by word from offset 0, as the string move does: one paragraph
// up, every word is one already copied 16 bytes below, so the first 16 bytes repeat; one
// paragraph down, the copy is exact.
TEST_F(real_mode_test, overlapping_surfaces_copy_word_by_word_from_the_start) {
    const word low = 0x3000;
    struct overlap_case {
        word source, dest;
        bool repeats;
    };
    const overlap_case cases[] = {{low, word(low + 1), true}, {word(low + 1), low, false}};
    for (overlap_case c : cases) {
        for (dword i = 0; i < 64016; ++i) pc_memory[linear_address(low, 0) + i] = byte(i * 13 + 1);
        const dword from = linear_address(c.source, 0);
        std::vector<byte> original(pc_memory + from, pc_memory + from + 64000);
        copy_surface(c.source, c.dest);
        for (dword i = 0; i < 64000; ++i) {
            byte expected = c.repeats ? original[i % 16] : original[i];
            ASSERT_EQ(peek_byte(c.dest, word(i)), expected)
                << "source " << c.source << " offset " << i;
        }
    }
}

class clear_surface_test : public real_mode_test, public ::testing::WithParamInterface<word> {};

TEST_P(clear_surface_test, fills_all_64000_bytes_and_nothing_more) {
    word where = GetParam();
    dword start = linear_address(where, 0);
    for (dword a = start - 16; a < start + 0x10000 + 16; ++a) pc_memory[a] = 0x11;
    auto before = memory_snapshot();
    clear_surface(where, 0xAB);
    for (dword i = 0; i < 64000; ++i) ASSERT_EQ(peek_byte(where, word(i)), 0xAB) << "offset " << i;
    EXPECT_TRUE(changes_outside(before, start, 64000).empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(cases, clear_surface_test, ::testing::Values(surface, video_segment));
// clang-format on

// Reads of 3DAh until the status bit reads `set`; the virtual clock moves on with every read.
void poll_until_retrace(bool set) {
    while (bool(port_in(input_status_port) & vertical_retrace_bit) != set) {
    }
}

// The retrace that wait_retrace returned in, checked to be the one after `begun` and returned
// at its very start: the first status read that saw it.
void expect_returned_at_start_of_retrace(std::uint64_t begun) {
    std::uint64_t now = clock_now_ns();
    EXPECT_TRUE(in_retrace(now));
    ASSERT_EQ(retraces_begun(now), begun + 1);
    std::uint64_t start = (begun + 1) * frame_period_ns - retrace_length_ns;
    EXPECT_LT(now - start, status_read_step_ns);
}

TEST_F(vga16_test, wait_retrace_entered_during_a_retrace_waits_for_the_next) {
    poll_until_retrace(true);
    std::uint64_t begun = retraces_begun(clock_now_ns());
    port_trace_start();
    wait_retrace();
    auto trace = port_trace_stop();
    expect_returned_at_start_of_retrace(begun);

    // The bit read 1, then 0 at least once, then 1 exactly once more.
    ASSERT_GE(trace.size(), 2u);
    for (const port_access& a : trace) EXPECT_TRUE(a.port == input_status_port && !a.write);
    auto first_clear = std::find_if(trace.begin(), trace.end(), [](port_access a) {
        return !(a.value & vertical_retrace_bit);
    });
    ASSERT_NE(first_clear, trace.begin()) << "the first read did not see the retrace";
    EXPECT_TRUE(std::all_of(first_clear, trace.end() - 1,
                            [](port_access a) { return !(a.value & vertical_retrace_bit); }));
    EXPECT_TRUE(trace.back().value & vertical_retrace_bit);
}

TEST_F(vga16_test, wait_retrace_entered_outside_a_retrace_waits_for_the_coming_one) {
    poll_until_retrace(true);
    poll_until_retrace(false);
    std::uint64_t begun = retraces_begun(clock_now_ns());
    wait_retrace();
    expect_returned_at_start_of_retrace(begun);
}

TEST_F(vga16_test, mode_switches) {
    enter_graphics_mode();
    EXPECT_EQ(vga_mode(), graphics_mode_320x200);
    enter_text_mode();
    EXPECT_EQ(vga_mode(), text_mode_80x25);
}

TEST_F(vga16_test, virtual_screen_is_a_paragraph_aligned_heap_block) {
    dword free_before = heap_free_bytes();
    open_virtual_screen();
    EXPECT_EQ(virtual_screen.offset, 0);
    EXPECT_EQ(virtual_seg, virtual_screen.segment);
    EXPECT_LE(heap_free_bytes() + 64000, free_before);
    close_virtual_screen();
    EXPECT_EQ(heap_free_bytes(), free_before);
    EXPECT_EQ(virtual_seg, virtual_screen.segment) << "the names keep their values";
}

TEST_F(vga16_test, a_second_close_is_refused_by_the_heap) {
    open_virtual_screen();
    close_virtual_screen();
    EXPECT_EQ(stop_status([] { close_virtual_screen(); }), 204);
}

TEST_F(vga16_test, a_heap_too_small_for_the_virtual_screen_stops_with_203) {
    machine_settings small;
    small.conventional_kb = 64;
    power_on(small);
    EXPECT_EQ(stop_status([] { open_virtual_screen(); }), 203);
}

} // namespace
