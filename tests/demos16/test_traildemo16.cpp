// traildemo16 as shipped: run headless with key scripts, its captured frames compared with
// frames built from the pattern, the picture's own pixels and every position the sprite took.
#include "tests/demos16/demo_run.h"

namespace {

struct position {
    int x, y;
};

// Where the sprite is drawn in each pass 1..passes: a held key moves it in the passes that
// see it down, from + 1 to from + passes of its hold.
std::vector<position> positions(const std::vector<hold>& holds, unsigned passes) {
    std::vector<position> at;
    position p{160, 100};
    for (unsigned pass = 1; pass <= passes; ++pass) {
        for (const hold& h : holds) {
            if (pass <= h.from || pass > h.from + h.passes) continue;
            if (h.key == "left") --p.x;
            if (h.key == "right") ++p.x;
            if (h.key == "up") --p.y;
            if (h.key == "down") ++p.y;
        }
        at.push_back(p);
    }
    return at;
}

surface pattern() {
    surface s;
    for (int x = 0; x < 320; ++x)
        for (int y = 0; y < 200; ++y) s.plot(x, y, std::uint8_t(x & y));
    return s;
}

// The pattern, then the sprite's rows 1 to 31 at every position in turn, colour 0 left out.
surface expected_frame(const std::vector<position>& drawn_at) {
    const picture& p = sprite_picture();
    surface f = pattern();
    for (const position& at : drawn_at)
        for (int c = 1; c <= 32; ++c)
            for (int r = 1; r <= 31; ++r)
                if (p.at(c, r) != 0) f.plot(at.x + c, at.y + r, p.at(c, r));
    return f;
}

demo_run run_traildemo(const scratch_folder& work, const std::vector<hold>& holds,
                       unsigned esc_frame) {
    return run_demo(TRAILDEMO16_PATH, work, holds, esc_frame);
}

TEST(Traildemo16, FirstFrameShowsThePatternThroughTheSprite) {
    scratch_folder work = sprite_dir();
    demo_run run = run_traildemo(work, {}, 6);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    const captured_frame first = load_frame(run.capture_dir, 1);
    const picture& p = sprite_picture();

    EXPECT_EQ(first.dac, p.dac);
    EXPECT_EQ(first.at(0, 150), 0);
    EXPECT_EQ(first.at(150, 0), 0);
    EXPECT_EQ(first.at(12, 10), 8);
    EXPECT_EQ(first.at(255, 199), 199);
    EXPECT_EQ(first.at(319, 199), 7);
    int transparent_cells = 0;
    for (int c = 1; c <= 32; ++c)
        for (int r = 1; r <= 31; ++r) {
            const int x = 160 + c, y = 100 + r;
            if (p.at(c, r) == 0) ++transparent_cells;
            EXPECT_EQ(first.at(x, y), p.at(c, r) != 0 ? p.at(c, r) : (x & y)) << x << "," << y;
        }
    EXPECT_GT(transparent_cells, 0) << "the picture gives no colour-0 cell to see through";
    EXPECT_TRUE(frame_matches(first, expected_frame({{160, 100}})));
    // With no key the same pixels are drawn again: the display never changes.
    for (unsigned n = 2; n <= 6; ++n)
        EXPECT_EQ(load_frame(run.capture_dir, n).pixels, first.pixels) << "frame " << n;
}

struct trail_case {
    const char* what;
    std::vector<hold> holds;
    unsigned frame;
};

class Traildemo16Frames : public ::testing::TestWithParam<trail_case> {};

TEST_P(Traildemo16Frames, FrameHoldsEverySpriteDrawnSoFar) {
    const trail_case& k = GetParam();
    scratch_folder work = sprite_dir();
    demo_run run = run_traildemo(work, k.holds, k.frame + 1);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    EXPECT_TRUE(frame_matches(load_frame(run.capture_dir, k.frame),
                              expected_frame(positions(k.holds, k.frame))));
}

// clang-format off
const trail_case trail_cases[] = {
    {"Right for 10 frames leaves a trail", {{"right", 1, 10}}, 11},
    {"Left and Right together cancel", {{"left", 1, 10}, {"right", 1, 10}}, 11},
    {"Down and Left", {{"down", 2, 12}, {"left", 5, 3}}, 15},
    // Past a side the sprite goes on at the other side, one row lower or higher.
    {"past the right side", {{"right", 1, 150}}, 151},
    {"past the left side", {{"left", 1, 180}}, 181},
    // Past the top or bottom, pixels at addresses of 64000 and more are not written, and
    // addresses past 65535 wrap to the top rows.
    {"past the top", {{"up", 1, 140}}, 141},
    {"past the bottom", {{"down", 1, 120}}, 121},
};
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, Traildemo16Frames, ::testing::ValuesIn(trail_cases),
                         [](const ::testing::TestParamInfo<trail_case>& info) {
                             return case_name(info.index, info.param.what);
                         });
// clang-format on

TEST(Traildemo16, TrailOfTenFramesKeepsTheEarlierPixels) {
    scratch_folder work = sprite_dir();
    demo_run run = run_traildemo(work, {{"right", 1, 10}}, 12);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    const captured_frame f = load_frame(run.capture_dir, 11);
    const picture& p = sprite_picture();
    // Column 161 was covered by cell column 1 of the first pass only: where that cell is 0 the
    // pattern shows, elsewhere the cell's colour stayed.
    for (int r = 1; r <= 31; ++r) {
        const int y = 100 + r;
        EXPECT_EQ(f.at(161, y), p.at(1, r) != 0 ? p.at(1, r) : (161 & y)) << "row " << y;
    }
    // The sprite itself now spans columns 171 to 202.
    for (int r = 1; r <= 31; ++r)
        for (int c = 1; c <= 32; ++c)
            if (p.at(c, r) != 0) {
                EXPECT_EQ(f.at(170 + c, 100 + r), p.at(c, r));
            }
}

TEST(Traildemo16, SpritePastTheRightSideWrapsToTheNextRow) {
    scratch_folder work = sprite_dir();
    demo_run run = run_traildemo(work, {{"right", 1, 150}}, 152);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    const captured_frame f = load_frame(run.capture_dir, 151);
    const picture& p = sprite_picture();
    // spr_x = 310: cell column 32 is at x = 342, which is column 22 of the row below.
    for (int r = 1; r <= 31; ++r)
        if (p.at(32, r) != 0) {
            EXPECT_EQ(f.at(22, 100 + r + 1), p.at(32, r)) << "cell row " << r;
        }
}

} // namespace
