// clipdemo16 as shipped: run headless with key scripts, its captured frames compared with
// frames built from the drawing rules and the picture's own pixels.
#include "tests/demos16/demo_run.h"

#include <algorithm>

namespace {

struct clip_state {
    int spr_x = 160, spr_y = 100;
    int left = 0, right = 319, top = 0, bottom = 199;
};

// The outline's edges are straight lines, so each is every pixel between its end points.
void straight_line(surface& s, int x1, int y1, int x2, int y2, std::uint8_t color) {
    for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x)
        for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) s.plot(x, y, color);
}

surface outline_only(const clip_state& s) {
    surface f;
    straight_line(f, s.left, s.top, s.right, s.top, 14);
    straight_line(f, s.left, s.top, s.left, s.bottom, 15);
    straight_line(f, s.right, s.top, s.right, s.bottom, 15);
    straight_line(f, s.left, s.bottom, s.right, s.bottom, 14);
    return f;
}

// Cell (c, r), the picture's pixel (c, r), shows at (spr_x + c, spr_y + r) for rows 1 to 31
// strictly inside the window, or on its right edge (where the outline then covers it).
surface expected_frame(const clip_state& s) {
    const picture& p = sprite_picture();
    surface f;
    for (int c = 1; c <= 32; ++c)
        for (int r = 1; r <= 31; ++r) {
            const int x = s.spr_x + c, y = s.spr_y + r;
            if (s.left < x && x <= s.right && s.top < y && y < s.bottom) f.plot(x, y, p.at(c, r));
        }
    surface outline = outline_only(s);
    for (int i = 0; i < 64000; ++i)
        if (outline.pixels[std::size_t(i)] != 0)
            f.pixels[std::size_t(i)] = outline.pixels[std::size_t(i)];
    return f;
}

demo_run run_clipdemo(const scratch_folder& work, const std::vector<hold>& holds,
                      unsigned esc_frame) {
    return run_demo(CLIPDEMO16_PATH, work, holds, esc_frame);
}

TEST(Clipdemo16, FirstFrameShowsTheSpriteInTheScreenSizedWindow) {
    scratch_folder work = sprite_dir();
    demo_run run = run_clipdemo(work, {}, 3);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    const captured_frame f = load_frame(run.capture_dir, 1);
    const picture& p = sprite_picture();

    EXPECT_EQ(f.dac, p.dac);
    for (int x = 0; x < 320; ++x) {
        EXPECT_EQ(f.at(x, 0), x == 0 || x == 319 ? 15 : 14) << "row 0, column " << x;
        EXPECT_EQ(f.at(x, 199), 14) << "row 199, column " << x;
    }
    for (int y = 0; y <= 198; ++y) {
        EXPECT_EQ(f.at(0, y), 15) << "column 0, row " << y;
        EXPECT_EQ(f.at(319, y), 15) << "column 319, row " << y;
    }
    // 32 columns of 31 rows: the picture's pixels (1..32, 1..31), colour 0 among them drawn.
    for (int y = 1; y <= 198; ++y)
        for (int x = 1; x <= 318; ++x) {
            const bool in_sprite = x >= 161 && x <= 192 && y >= 101 && y <= 131;
            ASSERT_EQ(f.at(x, y), in_sprite ? p.at(x - 160, y - 100) : 0) << x << "," << y;
        }
}

struct clip_case {
    const char* what;
    std::vector<hold> holds;
    unsigned frame; // the frame that shows `state`
    clip_state state;
    bool sprite_hidden = false; // no sprite pixel shows: the frame is the outline alone
};

class Clipdemo16Frames : public ::testing::TestWithParam<clip_case> {};

TEST_P(Clipdemo16Frames, FrameFollowsTheKeys) {
    const clip_case& k = GetParam();
    scratch_folder work = sprite_dir();
    demo_run run = run_clipdemo(work, k.holds, k.frame + 1);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    const captured_frame f = load_frame(run.capture_dir, k.frame);
    EXPECT_TRUE(frame_matches(f, expected_frame(k.state)));
    if (k.sprite_hidden) {
        EXPECT_TRUE(frame_matches(f, outline_only(k.state)));
    }
    // The keys are up again in the next pass, so nothing moves on.
    EXPECT_TRUE(frame_matches(load_frame(run.capture_dir, k.frame + 1), expected_frame(k.state)));
}

// clip_state: spr_x, spr_y, left, right, top, bottom.
// clang-format off
const clip_case clip_cases[] = {
    {"no key", {}, 1, {}},
    {"a key acts in the first pass that sees it", {{"right", 1, 1}}, 2, {161, 100}},
    {"Right for 10 frames", {{"right", 1, 10}}, 11, {170, 100}},
    {"Left and Right together cancel", {{"left", 1, 10}, {"right", 1, 10}}, 11, {160, 100}},
    {"Up and Down together cancel", {{"up", 3, 10}, {"down", 3, 10}}, 13, {160, 100}},
    {"Up and Right", {{"up", 1, 7}, {"right", 1, 4}}, 8, {164, 93}},
    {"spr_x = clip_right - 1: only the covered column", {{"right", 1, 158}}, 159, {318, 100},
     true},
    {"spr_x = clip_left - 31: only cell column 32", {{"left", 1, 191}}, 192, {-31, 100}},
    {"spr_x = clip_left - 32: nothing", {{"left", 1, 192}}, 193, {-32, 100}, true},
    {"moved left edge, sprite across it", {{"l", 1, 20}, {"left", 1, 171}}, 172,
     {-11, 100, 20}},
    {"left edge through the sprite", {{"l", 1, 175}}, 176, {160, 100, 175}},
    {"right edge through the sprite", {{"j", 1, 110}, {"right", 1, 30}}, 111,
     {190, 100, 0, 209}},
    {"top edge through the sprite", {{"k", 1, 110}}, 111, {160, 100, 0, 319, 110}},
    {"spr_y = clip_bottom - 1: no row", {{"down", 1, 98}}, 99, {160, 198}, true},
    {"spr_y = clip_top - 31: no row, row 32 is never drawn", {{"up", 1, 131}}, 132,
     {160, -31}, true},
    {"spr_y = clip_top - 30: cell row 31 only", {{"up", 1, 130}}, 131, {160, -30}},
    {"lowest sprite with all 31 rows", {{"down", 1, 67}}, 68, {160, 167}},
    {"rows stop one short of the bottom edge", {{"down", 1, 68}}, 69, {160, 168}},
    {"I for 100 frames: bottom edge at row 99", {{"i", 1, 100}}, 101,
     {160, 100, 0, 319, 0, 99}, true},
    {"I for 100 frames, sprite raised across row 99", {{"i", 1, 100}, {"up", 1, 20}}, 101,
     {160, 80, 0, 319, 0, 99}},
    {"left edge past the right edge", {{"l", 1, 250}, {"j", 1, 100}}, 251,
     {160, 100, 250, 219}, true},
    {"top edge past the bottom edge", {{"k", 1, 120}, {"i", 1, 90}}, 121,
     {160, 100, 0, 319, 120, 109}, true},
    // Past the opposite sides the outline's pixels land where their 16-bit addresses point:
    // on neighbouring rows, nowhere at 64000 and beyond, wrapped to the top past 65535.
    {"every edge past the opposite side",
     {{"l", 1, 330}, {"j", 1, 330}, {"k", 1, 210}, {"i", 1, 205}},
     331,
     {160, 100, 330, -11, 210, -6},
     true},
};
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, Clipdemo16Frames, ::testing::ValuesIn(clip_cases),
                         [](const ::testing::TestParamInfo<clip_case>& info) {
                             return case_name(info.index, info.param.what);
                         });
// clang-format on

TEST(Clipdemo16, OnlyCellColumn32ShowsJustInsideTheLeftEdge) {
    scratch_folder work = sprite_dir();
    demo_run run = run_clipdemo(work, {{"left", 1, 191}}, 193);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    const captured_frame f = load_frame(run.capture_dir, 192);
    const picture& p = sprite_picture();
    for (int y = 1; y <= 198; ++y) {
        const bool in_sprite = y >= 101 && y <= 131;
        EXPECT_EQ(f.at(1, y), in_sprite ? p.at(32, y - 100) : 0) << "row " << y;
        for (int x = 2; x <= 318; ++x) ASSERT_EQ(f.at(x, y), 0) << x << "," << y;
    }
}

} // namespace
