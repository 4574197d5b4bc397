/*
 * Draws the monitor panel into part of an SDL surface: a 16x16 grid of the DAC's colours, with
 * lines of text above and below it. The first draw loads the font, whose line height then feeds
 * the layout that places everything. If loading fails, the grid is still drawn and the text is
 * left out.
 */
#include "host/backends/window/monitor_panel_sdl.h"
#include "host/output/frame.h"
#include <SDL_ttf.h>
#include <cstdio>

namespace {

// From the Debian package fonts-dejavu-core.
constexpr const char* font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr int font_points = 13;

constexpr SDL_Color text_colour{220, 220, 220, 255};
constexpr SDL_Color background{32, 32, 40, 255};

} // namespace

monitor_panel::~monitor_panel() {
    if (font_) TTF_CloseFont(font_);
    if (ttf_open_) TTF_Quit();
}

// Tries once only: tried_ is set before anything can fail, so a missing font is reported once, not
// at every draw.
void monitor_panel::open_font() {
    if (tried_) return;
    tried_ = true;
    if (TTF_Init() != 0) {
        std::fprintf(stderr, "vgakit: the monitor shows no text: %s\n", TTF_GetError());
        return;
    }
    // Set before the font is opened, so the destructor shuts SDL_ttf down even when no font
    // loaded.
    ttf_open_ = true;
    font_ = TTF_OpenFont(font_path, font_points);
    if (!font_) {
        std::fprintf(stderr, "vgakit: the monitor shows no text: %s\n", TTF_GetError());
        return;
    }
    line_height_ = TTF_FontLineSkip(font_);
}

void monitor_panel::draw(SDL_Surface* target, const SDL_Rect& area, const machine_monitor& m,
                         std::optional<int> hovered) {
    // Must come before layout, which uses the line height it sets.
    open_font();
    monitor_layout l = layout(area.h);
    SDL_Rect clip_before;
    SDL_GetClipRect(target, &clip_before);
    SDL_SetClipRect(target, &area);
    SDL_FillRect(target, &area,
                 SDL_MapRGB(target->format, background.r, background.g, background.b));

    const byte* dac = m.dac().data();
    for (int i = 0; i < 256; ++i) {
        // Entry 37 lands in column 5, row 2. Each square is one pixel short of its cell, which
        // leaves a gap between neighbours.
        SDL_Rect r{area.x + l.grid_x + i % 16 * l.swatch, area.y + l.grid_y + i / 16 * l.swatch,
                   l.swatch - 1, l.swatch - 1};
        // The white square is one pixel larger on each side; the swatch drawn over it leaves a
        // border lying in the gaps.
        if (hovered == i) {
            SDL_Rect frame{r.x - 1, r.y - 1, r.w + 2, r.h + 2};
            SDL_FillRect(target, &frame, SDL_MapRGB(target->format, 255, 255, 255));
        }
        const byte* c = dac + 3 * i;
        SDL_FillRect(target, &r,
                     SDL_MapRGB(target->format, expand_dac_component(c[0]),
                                expand_dac_component(c[1]), expand_dac_component(c[2])));
    }

    if (font_) {
        monitor_text text = monitor_lines(m, hovered);
        auto put = [&](const std::string& line, int y) {
            if (line.empty()) return;
            SDL_Surface* s = TTF_RenderUTF8_Shaded(font_, line.c_str(), text_colour, background);
            if (!s) return;
            SDL_Rect at{area.x + l.margin, area.y + y, s->w, s->h};
            SDL_BlitSurface(s, nullptr, target, &at);
            SDL_FreeSurface(s);
        };
        for (std::size_t i = 0; i < text.above.size(); ++i)
            put(text.above[i], l.margin + int(i) * l.line_height);
        // Lines beyond those the panel's height has room for are dropped.
        for (std::size_t i = 0; i < text.below.size() && int(i) < l.lines_below; ++i)
            put(text.below[i], l.below_y + int(i) * l.line_height);
    }
    SDL_SetClipRect(target, &clip_before);
}
