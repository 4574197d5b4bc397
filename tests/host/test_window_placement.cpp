// Where the window goes when the host sizes it: moved onto its screen, narrowed only where it
// cannot fit.
#include "host/backends/window/window_placement.h"
#include <gtest/gtest.h>

// GoogleTest prints through this operator when a comparison fails, so a mismatch reads as
// "1344x720 at 576,152".
static std::ostream& operator<<(std::ostream& out, const window_rect& r) {
    return out << r.width << "x" << r.height << " at " << r.x << "," << r.y;
}

namespace {

// Rectangles leave the borders out, and the borders must fit too. Past the right edge, x becomes
// 1920 - 1344 = 576, or 572 with a right border of 4. On a 1280 wide screen with 4 on each side,
// the width shrinks to 1280 - 8 = 1272 and x is 4.
TEST(WindowPlacement, MovedOntoTheScreenAndNarrowedOnlyWhereItCannotFit) {
    const window_rect screen{0, 0, 1920, 1080};
    const struct {
        const char* what;
        window_rect want;
        window_borders borders;
        // This name hides the constant only inside the struct; a plain "screen" in the rows is
        // still the 1920x1080 one.
        window_rect screen;
        window_rect placed;
    } cases[] = {
        // clang-format off
        {"on the screen: stays",
         {160, 152, 1344, 720},   {},             screen,                 {160, 152, 1344, 720}},
        {"past the right edge: moved left",
         {1000, 152, 1344, 720},  {},             screen,                 {576, 152, 1344, 720}},
        {"past the left edge: moved right",
         {-50, 10, 960, 720},     {},             screen,                 {0, 10, 960, 720}},
        {"past the bottom: moved up",
         {100, 900, 960, 720},    {},             screen,                 {100, 360, 960, 720}},
        {"wider than the screen: as wide as it",
         {160, 152, 1344, 720},   {},             {0, 0, 1280, 1024},     {0, 152, 1280, 720}},
        {"the borders stay on it too",
         {1000, 152, 1344, 720},  {4, 4, 30, 4},  screen,                 {572, 152, 1344, 720}},
        {"wider than the screen with borders",
         {160, 152, 1344, 720},   {4, 4, 30, 4},  {0, 0, 1280, 1024},     {4, 152, 1272, 720}},
        {"a second screen to the right",
         {2900, 100, 1344, 720},  {},             {1920, 0, 1920, 1080},  {2496, 100, 1344, 720}},
        {"a usable part below a top panel",
         {100, 0, 960, 720},      {},             {0, 28, 1920, 1052},    {100, 28, 960, 720}},
        // clang-format on
    };
    for (const auto& c : cases) {
        // The cases share one assertion, so the trace tells which row failed.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fit_on_screen(c.want, c.borders, c.screen), c.placed);
    }
}

} // namespace
