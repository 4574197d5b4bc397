// The monitor panel drawn with SDL: the DAC swatches and the monitor's lines (monitor.h) in a
// monospaced TrueType font through SDL2_ttf. Without the font the panel shows the swatches and
// no text, after one line on standard error.
#pragma once
#include "host/observers/monitor.h"
#include <SDL.h>
#include <optional>

typedef struct _TTF_Font TTF_Font;

class monitor_panel {
public:
    monitor_panel() = default;
    ~monitor_panel();
    monitor_panel(const monitor_panel&) = delete;
    monitor_panel& operator=(const monitor_panel&) = delete;

    // Draws the whole panel into `area` of `target` (clipped to it).
    void draw(SDL_Surface* target, const SDL_Rect& area, const machine_monitor& m,
              std::optional<int> hovered);
    // The layout of a panel `height` pixels high (with the font's line height once drawn).
    monitor_layout layout(int height) const { return layout_monitor(height, line_height_); }

private:
    void open_font();

    bool tried_ = false;
    bool ttf_open_ = false;
    TTF_Font* font_ = nullptr;
    int line_height_ = 16;
};
