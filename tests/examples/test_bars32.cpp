// bars32 as a reader would run it: the bars move one colour a frame, turn round with the arrows
// in the pass that first sees the key, and Escape ends the program with its banner.
#include "tests/support/test_support.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

// Frame n shows colour x + shift(n) in column x, the shift moved once per pass before the drawing.
TEST(bars32, bars_move_turn_round_and_escape_ends) {
    scratch_folder work;
    run_options o;
    o.executable = BARS32_PATH;
    o.working_directory = work.path();
    o.key_script = "10 +left\n20 -left\n25 +right\n26 -right\n40 +esc\n41 -esc\n";
    o.capture_dir = work.path() + "/frames";
    run_result r = run_program(o);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "bars32 - vertical bars, Left and Right turn them\r\n");
    EXPECT_FALSE(frame_exists(o.capture_dir, 41));
    // Keys sent at retrace N act from pass N + 1: Left at 10, Right at 25.
    auto shift = [](int n) { return n <= 10 ? n : n <= 25 ? 20 - n : n - 30; };
    for (int n : {1, 2, 10, 11, 12, 25, 26, 40}) {
        captured_frame f = load_frame(o.capture_dir, std::uint64_t(n));
        for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {0, 199}, {319, 199}, {200, 7}})
            ASSERT_EQ(f.at(x, y), std::uint8_t(x + shift(n)))
                << "frame " << n << " at " << x << "," << y;
        // Colours 0, 100 and 200: red rising, green falling, blue in bands.
        EXPECT_EQ(std::vector<std::uint8_t>(f.dac.begin(), f.dac.begin() + 3),
                  (std::vector<std::uint8_t>{0, 63, 0}));
        EXPECT_EQ(std::vector<std::uint8_t>(f.dac.begin() + 300, f.dac.begin() + 303),
                  (std::vector<std::uint8_t>{25, 38, 32}));
        EXPECT_EQ(std::vector<std::uint8_t>(f.dac.begin() + 600, f.dac.begin() + 603),
                  (std::vector<std::uint8_t>{50, 13, 0}));
    }
}

} // namespace
