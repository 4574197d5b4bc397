// ClipAndDrawSprite and DrawClippingBorders in-process, on a surface with guard bytes around it.
#include "clipdemo32/clip.h"
#include "tests/gfx32/guarded_surface.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// fill_sprite's colours stop at 254 and the outline uses 14 and 15, so a pixel that still reads
// 0xFF was never written.
constexpr byte untouched = 0xFF; // no sprite cell below has this colour

// The edges themselves are outside the drawable area: a sprite pixel needs left < X < right and
// top < Y < bottom. Nothing orders the pairs, so left > right is a valid value that simply admits
// no pixel.
struct window {
    std::int32_t left, right, top, bottom;
};

// The four edges are globals that keep their values from one test to the next, so each test sets
// its window before it draws.
void set_window(window w) {
    LeftClip = w.left;
    RightClip = w.right;
    TopClip = w.top;
    BottomClip = w.bottom;
}

// Every cell its own colour (index mod 255), so a cell copied from the wrong place shows; cells
// 255 and 510 have colour 0, which must be copied like the rest.
void fill_sprite() {
    // Cells n and n + 255 share a colour, but a slip of one column (1 cell) or one row (32 cells)
    // always lands on a different one.
    for (int n = 0; n < 1024; ++n) sprite[n] = byte(n % 255);
}

// The surface the drawing rule gives: cell (i, j), 1 <= i, j <= 31, at (x + i, y + j) when that
// lies strictly inside the window and on the surface. Checked pixel by pixel, unlike the code.
std::vector<byte> by_the_rule(window w, std::int64_t x, std::int64_t y) {
    std::vector<byte> s(64000, untouched);
    for (int i = 1; i <= 31; ++i)
        for (int j = 1; j <= 31; ++j) {
            // Widened to 64 bits because the table places sprites at the ends of the 32-bit range:
            // y = 2147483647 plus j = 1 would overflow an int32.
            const std::int64_t X = x + i, Y = y + j;
            const bool inside = w.left < X && X < w.right && w.top < Y && Y < w.bottom;
            const bool on_surface = 0 <= X && X <= 319 && 0 <= Y && Y <= 199;
            // Sprite rows are 32 cells apart and surface rows 320 pixels apart; row 0 and column 0
            // are skipped because both loops start at 1.
            if (inside && on_surface) s[std::size_t(X + 320 * Y)] = sprite[i + 32 * j];
        }
    return s;
}

std::size_t count_drawn(const std::vector<byte>& s) {
    std::size_t n = 0;
    // The comparison adds 1 for each written pixel, including those written with colour 0.
    for (byte b : s) n += b != untouched;
    return n;
}

struct sprite_case {
    // Becomes the test's name suffix, so it must be unique in the table and hold only letters,
    // digits and underscores.
    std::string name;
    window w;
    std::int32_t x, y;
    // For cut_at_all_four_edges, 110 < X < 125 leaves columns 111 to 124 and 60 < Y < 70 leaves
    // rows 61 to 69, hence 14 * 9 = 126.
    std::size_t drawn; // pixels written, worked out by hand
};

// Its lines lie on the outermost pixels, which leaves columns 1 to 318 and rows 1 to 198 for the
// sprite.
const window screen_border{0, 319, 0, 199};
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();

// clang-format off
const sprite_case sprite_cases[] = {
    {"whole_sprite_inside", screen_border, 100, 50, 31 * 31},
    {"against_right_edge", screen_border, 288, 0, 30 * 31},
    {"last_column_on_left_edge", {120, 319, 0, 199}, 120 - 31, 50, 0},
    {"only_last_column_inside", {120, 319, 0, 199}, 120 - 30, 50, 31},
    {"column_0_on_left_edge", {120, 319, 0, 199}, 120, 50, 31 * 31},
    {"first_column_on_right_edge", {0, 131, 0, 199}, 131 - 1, 50, 0},
    {"last_row_on_top_edge", {0, 319, 80, 199}, 100, 80 - 31, 0},
    {"only_last_row_inside", {0, 319, 80, 199}, 100, 80 - 30, 31},
    {"cut_at_all_four_edges", {110, 125, 60, 70}, 100, 50, 14 * 9},
    {"crossed_left_right", {120, 110, 0, 199}, 100, 50, 0},
    {"crossed_left_right_sprite_between", {120, 110, 0, 199}, 105, 50, 0},
    {"crossed_top_bottom", {0, 319, 90, 60}, 100, 50, 0},
    {"left_equals_right", {115, 115, 0, 199}, 100, 50, 0},
    {"edges_one_apart", {115, 116, 0, 199}, 100, 50, 0},
    {"edges_two_apart", {115, 117, 0, 199}, 100, 50, 31},
    {"off_the_left", screen_border, -40, 50, 0},
    {"off_the_bottom", screen_border, 100, 199, 0},
    // Windows wider than the surface: the surface bounds the copy.
    {"wide_window_top_left_corner", {-1000, 1000, -1000, 1000}, -16, -20, 16 * 12},
    {"wide_window_bottom_right_corner", {-1000, 1000, -1000, 1000}, 300, 180, 19 * 19},
    {"wide_window_just_off_left", {-1000, 1000, -1000, 1000}, -32, 50, 0},
    {"wide_window_only_column_31", {-1000, 1000, -1000, 1000}, -31, 50, 31},
    {"wide_window_just_off_bottom", {-1000, 1000, -1000, 1000}, 100, 199, 0},
    {"wide_window_last_pixel", {-1000, 1000, -1000, 1000}, 318, 198, 1},
    {"widest_window", {int_min, int_max, int_min, int_max}, 150, 90, 31 * 31},
    {"widest_window_far_position", {int_min, int_max, int_min, int_max}, int_min, int_max, 0},
    {"extreme_edges_crossed", {int_max, int_min, int_max, int_min}, 100, 50, 0},
};
// clang-format on

void PrintTo(const sprite_case& c, std::ostream* os) { *os << c.name; }

class ClipAndDrawSpriteCase : public ::testing::TestWithParam<sprite_case> {};

TEST_P(ClipAndDrawSpriteCase, WritesExactlyTheRulesPixels) {
    const sprite_case& c = GetParam();
    fill_sprite();
    set_window(c.w);
    guarded_surface target(untouched);
    ClipAndDrawSprite(c.x, c.y, target.pixels());
    const std::vector<byte> got = target.contents();
    // Checks the reference against the hand count first, so a mistake in by_the_rule can't quietly
    // approve the same mistake in the clipper.
    EXPECT_EQ(count_drawn(by_the_rule(c.w, c.x, c.y)), c.drawn) << "the hand count disagrees";
    EXPECT_EQ(count_drawn(got), c.drawn);
    // Equal counts would still let a shifted or wrongly sourced copy through; comparing the whole
    // surface does not.
    EXPECT_TRUE(got == by_the_rule(c.w, c.x, c.y));
    EXPECT_TRUE(target.guards_intact());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Windows, ClipAndDrawSpriteCase, ::testing::ValuesIn(sprite_cases),
                         [](const auto& info) { return info.param.name; });
// clang-format on

TEST(ClipAndDrawSprite, UnclippedSpriteLeavesColumn0AndRow0Out) {
    fill_sprite();
    set_window(screen_border);
    guarded_surface target(untouched);
    ClipAndDrawSprite(100, 50, target.pixels());
    EXPECT_EQ(target.at(101, 51), sprite[1 + 32 * 1]);
    EXPECT_EQ(target.at(131, 81), sprite[31 + 32 * 31]);
    // 31 + 32 * 7 = 255, and 255 % 255 = 0. The untouched value is 0xFF, so reading 0 here proves
    // that colour 0 is written and not treated as transparent.
    EXPECT_EQ(target.at(131, 57), 0); // cell (31, 7), colour 0, is copied
    for (int x = 100; x <= 131; ++x) EXPECT_EQ(target.at(x, 50), untouched) << x;
    for (int y = 50; y <= 81; ++y) EXPECT_EQ(target.at(100, y), untouched) << y;
    // One pixel past the last column (100 + 31 = 131), and below it one past the last row (50 + 31
    // = 81).
    EXPECT_EQ(target.at(132, 60), untouched);
    EXPECT_EQ(target.at(110, 82), untouched);
}

TEST(ClipAndDrawSprite, AgainstTheRightEdgeStopsShortOfIt) {
    fill_sprite();
    set_window(screen_border);
    guarded_surface target(untouched);
    ClipAndDrawSprite(288, 0, target.pixels());
    EXPECT_EQ(target.at(289, 1), sprite[1 + 32 * 1]);
    // Column 31 would fall on 288 + 31 = 319, the right edge itself, so column 30 at 318 is the
    // last one drawn.
    EXPECT_EQ(target.at(318, 31), sprite[30 + 32 * 31]);
    for (int y = 0; y <= 31; ++y) EXPECT_EQ(target.at(319, y), untouched) << y;
    for (int x = 288; x <= 319; ++x) EXPECT_EQ(target.at(x, 0), untouched) << x;
}

TEST(ClipAndDrawSprite, OnlyColumn31OneRightOfTheLeftEdge) {
    fill_sprite();
    set_window({120, 319, 0, 199});
    guarded_surface target(untouched);
    ClipAndDrawSprite(90, 50, target.pixels());
    // Column 30 lands on 90 + 30 = 120, the left edge, and is dropped; only column 31 at 121 is
    // strictly inside.
    for (int j = 1; j <= 31; ++j) EXPECT_EQ(target.at(121, 50 + j), sprite[31 + 32 * j]) << j;
    EXPECT_EQ(target.at(120, 60), untouched);
}

// The outline as the four lines leave it, in colours 14 and 15, on an otherwise untouched
// surface; `lines` are the outline's pixels other than the corners, `corners` with their colours.
struct pixel {
    int x, y;
    byte colour;
};

// Requires the listed pixels and nothing else. Where a position is listed twice the later colour
// counts, and the first mismatch returns from the function, so the guard check runs only when the
// surface matches.
void expect_only(guarded_surface& s, const std::vector<pixel>& pixels) {
    std::vector<byte> want(64000, untouched);
    for (const pixel& p : pixels) want[std::size_t(p.x + 320 * p.y)] = p.colour;
    const std::vector<byte> got = s.contents();
    for (std::size_t n = 0; n < want.size(); ++n)
        ASSERT_EQ(got[n], want[n]) << "at (" << n % 320 << ", " << n / 320 << ")";
    EXPECT_TRUE(s.guards_intact());
}

std::vector<pixel> horizontal(int x1, int x2, int y, byte colour) {
    std::vector<pixel> p;
    // Both ends are included and may come in either order, which crossed windows rely on.
    for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) p.push_back({x, y, colour});
    return p;
}

std::vector<pixel> vertical(int x, int y1, int y2, byte colour) {
    std::vector<pixel> p;
    for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) p.push_back({x, y, colour});
    return p;
}

// Later pixels overwrite earlier ones, as the later lines do.
std::vector<pixel> joined(std::initializer_list<std::vector<pixel>> parts) {
    std::vector<pixel> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class DrawClippingBordersTest : public ::testing::Test {
protected:
    void draw(window w) {
        set_window(w);
        // DrawClippingBorders takes no arguments, so the target is passed through the global scrn.
        // It is cleared afterwards so that it doesn't outlast the fixture's surface.
        scrn = target.pixels();
        DrawClippingBorders();
        scrn = nullptr;
    }
    guarded_surface target{untouched};
};

TEST_F(DrawClippingBordersTest, ScreenBorderWithItsCornerColours) {
    draw(screen_border);
    EXPECT_EQ(target.at(0, 0), 14);
    EXPECT_EQ(target.at(319, 0), 14);
    EXPECT_EQ(target.at(0, 199), 15);
    EXPECT_EQ(target.at(319, 199), 15);
    // The order decides the corners: the verticals overwrite the ends of the top line with 14,
    // then the bottom line overwrites their ends with 15.
    expect_only(target, joined({horizontal(0, 319, 0, 15), vertical(0, 0, 199, 14),
                                vertical(319, 0, 199, 14), horizontal(0, 319, 199, 15)}));
}

TEST_F(DrawClippingBordersTest, CrossedWindowStillHasFourLines) {
    draw({120, 110, 50, 40});
    // Corner colours follow the edge variables, not the screen: TopClip = 50 is the lower line
    // here, yet its corners are still 14.
    EXPECT_EQ(target.at(120, 50), 14); // the top-left corner, (LeftClip, TopClip)
    EXPECT_EQ(target.at(110, 50), 14);
    EXPECT_EQ(target.at(120, 40), 15);
    EXPECT_EQ(target.at(110, 40), 15);
    expect_only(target, joined({horizontal(110, 120, 50, 15), vertical(120, 40, 50, 14),
                                vertical(110, 40, 50, 14), horizontal(110, 120, 40, 15)}));
}

TEST_F(DrawClippingBordersTest, LeftEqualsRightIsOneVerticalLine) {
    draw({150, 150, 20, 60});
    EXPECT_EQ(target.at(150, 20), 14);
    EXPECT_EQ(target.at(150, 60), 15);
    // Both horizontals shrink to one pixel. The top one at (150, 20) is covered by the verticals,
    // while the bottom one is drawn last and leaves 15 at (150, 60).
    expect_only(target, joined({vertical(150, 20, 60, 14), {{150, 60, 15}}}));
}

TEST_F(DrawClippingBordersTest, EdgesPastTheSurfaceAreClippedByTheLines) {
    draw({10, 400, -3, 100});
    // The lines at x = 400 and y = -3 vanish entirely; the other two are cut to start at y = 0 and
    // to end at x = 319.
    expect_only(target, joined({vertical(10, 0, 100, 14), horizontal(10, 319, 100, 15)}));
}

TEST(ClipAndDrawSprite, OutlineAndSpriteNeverCoverEachOther) {
    fill_sprite();
    const window w{110, 125, 60, 70};
    set_window(w);
    guarded_surface target(untouched);
    scrn = target.pixels();
    ClipAndDrawSprite(100, 50, scrn);
    // Taken between the two draws, so each one's pixels can be told apart. The sprite's span, 101
    // to 131 by 51 to 81, reaches across all four edges, so every side is put to the test.
    const std::vector<byte> sprite_only = target.contents();
    DrawClippingBorders();
    scrn = nullptr;
    const std::vector<byte> both = target.contents();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const std::size_t n = std::size_t(x + 320 * y);
            const bool on_outline =
                ((x == w.left || x == w.right) && y >= w.top && y <= w.bottom) ||
                ((y == w.top || y == w.bottom) && x >= w.left && x <= w.right);
            // On the outline the sprite must have written nothing; everywhere else the borders
            // must have changed nothing.
            if (on_outline) EXPECT_EQ(sprite_only[n], untouched) << x << "," << y;
            else EXPECT_EQ(both[n], sprite_only[n]) << x << "," << y;
        }
}

} // namespace
