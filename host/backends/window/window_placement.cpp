#include "host/backends/window/window_placement.h"
#include <algorithm>

namespace {

// One axis: the client area's start and length, with the borders before and after it, on the
// screen's part from `screen_start` of `screen_length`.
void fit_axis(int& start, int& length, int before, int after, int screen_start, int screen_length) {
    length = std::max(1, std::min(length, screen_length - before - after));
    int last = screen_start + screen_length - after - length; // the furthest start that fits
    start = std::max(screen_start + before, std::min(start, last));
}

} // namespace

window_rect fit_on_screen(const window_rect& want, const window_borders& borders,
                          const window_rect& screen) {
    window_rect placed = want;
    fit_axis(placed.x, placed.width, borders.left, borders.right, screen.x, screen.width);
    fit_axis(placed.y, placed.height, borders.top, borders.bottom, screen.y, screen.height);
    return placed;
}
