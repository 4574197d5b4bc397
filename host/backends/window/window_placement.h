// Where a window goes when the host sizes it itself (the monitor panel shown, fullscreen left):
// on its screen. Rectangles are the window's client area and the screen's usable part, in the
// screen's pixels; the borders are the window manager's frame around the client area.
#pragma once

struct window_rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const window_rect&) const = default;
};

struct window_borders {
    int left = 0, right = 0, top = 0, bottom = 0;
};

// The client area `want` moved as little as needed for the window, borders included, to lie on
// `screen`, and made narrower or lower only where it cannot fit there at all.
window_rect fit_on_screen(const window_rect& want, const window_borders& borders,
                          const window_rect& screen);
