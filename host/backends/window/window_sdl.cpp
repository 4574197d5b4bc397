// The SDL2 window. The 320x200 frame is shown in the 4:3 shape of the monitor it was drawn for,
// as large as the window allows, letterboxed in black, nearest-pixel sampled (frame.h). Host keys
// are taken by position (scancodes) and sent as scan code set 1 bytes; the host's key repeat
// becomes repeated make codes, as the keyboard's typematic repeat does.
//
// The frame is scaled here, straight from the palette indices into the window surface's own
// pixel format, and only the window rows whose frame row changed are written and pushed to the
// screen. A general renderer (on a machine without a graphics card, OpenGL drawn in software)
// would cost most of a core for the same picture. Where SDL gives no window surface, or the
// user asks for SDL's accelerated framebuffer (SDL_FRAMEBUFFER_ACCELERATION set to anything but
// 0), the same scaled pixels go through a streaming texture of SDL's renderer instead.
#include "host/backends/backend.h"
#include "host/backends/window/frame_scaler.h"
#include "host/backends/window/window_placement.h"
#include "host/backends/window/x11_connection.h"
#include "host/backends/window/x11_window_manager.h"
#include "host/core/real_time.h"
#include "host/core/host_error.h"
#include "host/keys/key_names.h"
#include "host/backends/window/monitor_panel_sdl.h"
#include <SDL.h>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr int logical_width = 320;
constexpr int logical_height = 240;

// Host key position to key name (key_names.h). F12 is the host's screenshot key, F11 its
// recording key, F1 its monitor key, F10 its single step.
// clang-format off
const struct {
    SDL_Scancode scancode;
    const char* name;
} key_positions[] = {
    {SDL_SCANCODE_ESCAPE, "esc"},       {SDL_SCANCODE_1, "1"},
    {SDL_SCANCODE_2, "2"},              {SDL_SCANCODE_3, "3"},
    {SDL_SCANCODE_4, "4"},              {SDL_SCANCODE_5, "5"},
    {SDL_SCANCODE_6, "6"},              {SDL_SCANCODE_7, "7"},
    {SDL_SCANCODE_8, "8"},              {SDL_SCANCODE_9, "9"},
    {SDL_SCANCODE_0, "0"},              {SDL_SCANCODE_MINUS, "minus"},
    {SDL_SCANCODE_EQUALS, "equals"},    {SDL_SCANCODE_BACKSPACE, "backspace"},
    {SDL_SCANCODE_TAB, "tab"},          {SDL_SCANCODE_Q, "q"},
    {SDL_SCANCODE_W, "w"},              {SDL_SCANCODE_E, "e"},
    {SDL_SCANCODE_R, "r"},              {SDL_SCANCODE_T, "t"},
    {SDL_SCANCODE_Y, "y"},              {SDL_SCANCODE_U, "u"},
    {SDL_SCANCODE_I, "i"},              {SDL_SCANCODE_O, "o"},
    {SDL_SCANCODE_P, "p"},              {SDL_SCANCODE_LEFTBRACKET, "lbracket"},
    {SDL_SCANCODE_RIGHTBRACKET, "rbracket"}, {SDL_SCANCODE_RETURN, "enter"},
    {SDL_SCANCODE_LCTRL, "lctrl"},      {SDL_SCANCODE_A, "a"},
    {SDL_SCANCODE_S, "s"},              {SDL_SCANCODE_D, "d"},
    {SDL_SCANCODE_F, "f"},              {SDL_SCANCODE_G, "g"},
    {SDL_SCANCODE_H, "h"},              {SDL_SCANCODE_J, "j"},
    {SDL_SCANCODE_K, "k"},              {SDL_SCANCODE_L, "l"},
    {SDL_SCANCODE_SEMICOLON, "semicolon"}, {SDL_SCANCODE_APOSTROPHE, "apostrophe"},
    {SDL_SCANCODE_GRAVE, "grave"},      {SDL_SCANCODE_LSHIFT, "lshift"},
    {SDL_SCANCODE_BACKSLASH, "backslash"}, {SDL_SCANCODE_NONUSHASH, "backslash"},
    {SDL_SCANCODE_Z, "z"},              {SDL_SCANCODE_X, "x"},
    {SDL_SCANCODE_C, "c"},              {SDL_SCANCODE_V, "v"},
    {SDL_SCANCODE_B, "b"},              {SDL_SCANCODE_N, "n"},
    {SDL_SCANCODE_M, "m"},              {SDL_SCANCODE_COMMA, "comma"},
    {SDL_SCANCODE_PERIOD, "period"},    {SDL_SCANCODE_SLASH, "slash"},
    {SDL_SCANCODE_RSHIFT, "rshift"},    {SDL_SCANCODE_KP_MULTIPLY, "kpstar"},
    {SDL_SCANCODE_LALT, "lalt"},        {SDL_SCANCODE_SPACE, "space"},
    {SDL_SCANCODE_CAPSLOCK, "capslock"}, {SDL_SCANCODE_F1, "f1"},
    {SDL_SCANCODE_F2, "f2"},            {SDL_SCANCODE_F3, "f3"},
    {SDL_SCANCODE_F4, "f4"},            {SDL_SCANCODE_F5, "f5"},
    {SDL_SCANCODE_F6, "f6"},            {SDL_SCANCODE_F7, "f7"},
    {SDL_SCANCODE_F8, "f8"},            {SDL_SCANCODE_F9, "f9"},
    {SDL_SCANCODE_F10, "f10"},          {SDL_SCANCODE_F11, "f11"},
    {SDL_SCANCODE_NUMLOCKCLEAR, "numlock"}, {SDL_SCANCODE_SCROLLLOCK, "scrolllock"},
    {SDL_SCANCODE_KP_7, "kp7"},         {SDL_SCANCODE_KP_8, "kp8"},
    {SDL_SCANCODE_KP_9, "kp9"},         {SDL_SCANCODE_KP_MINUS, "kpminus"},
    {SDL_SCANCODE_KP_4, "kp4"},         {SDL_SCANCODE_KP_5, "kp5"},
    {SDL_SCANCODE_KP_6, "kp6"},         {SDL_SCANCODE_KP_PLUS, "kpplus"},
    {SDL_SCANCODE_KP_1, "kp1"},         {SDL_SCANCODE_KP_2, "kp2"},
    {SDL_SCANCODE_KP_3, "kp3"},         {SDL_SCANCODE_KP_0, "kp0"},
    {SDL_SCANCODE_KP_PERIOD, "kpperiod"}, {SDL_SCANCODE_KP_ENTER, "kpenter"},
    {SDL_SCANCODE_KP_DIVIDE, "kpslash"}, {SDL_SCANCODE_RCTRL, "rctrl"},
    {SDL_SCANCODE_RALT, "ralt"},        {SDL_SCANCODE_HOME, "home"},
    {SDL_SCANCODE_UP, "up"},            {SDL_SCANCODE_PAGEUP, "pgup"},
    {SDL_SCANCODE_LEFT, "left"},        {SDL_SCANCODE_RIGHT, "right"},
    {SDL_SCANCODE_END, "end"},          {SDL_SCANCODE_DOWN, "down"},
    {SDL_SCANCODE_PAGEDOWN, "pgdn"},    {SDL_SCANCODE_INSERT, "insert"},
    {SDL_SCANCODE_DELETE, "delete"},
};
// clang-format on

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// "cannot open the window on DISPLAY=:1: " and the reason.
[[noreturn]] void window_failed(const std::string& why) {
    std::string on;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (environment(name).empty()) continue;
        on += (on.empty() ? " on " : ", ") + std::string(name) + "=" + environment(name);
    }
    SDL_Quit();
    throw host_error("cannot open the window" + on + ": " + why);
}

[[noreturn]] void sdl_failed(const char* what) {
    window_failed(std::string(what) + ": " + SDL_GetError());
}

// SDL's video drivers that show nothing. SDL falls back to them when no display answers, and a
// demo would run on unseen; they are for a user who asks for them by name (SDL_VIDEODRIVER).
bool invisible_driver(const char* name) {
    return name && (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0);
}

// SDL's video system on a display that shows the window. With no Wayland display named (the
// host opens a window only with $DISPLAY or $WAYLAND_DISPLAY set) the window is an X window,
// and SDL is asked for its X driver alone: it tries no Wayland socket (whose library complains
// on standard error where no XDG_RUNTIME_DIR is set) and falls back to no invisible driver.
void start_sdl_video() {
    bool user_chose = !environment("SDL_VIDEODRIVER").empty();
    if (!user_chose && environment("WAYLAND_DISPLAY").empty()) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) sdl_failed("SDL_Init");
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!user_chose && invisible_driver(driver)) {
        window_failed(std::string("no display answers (SDL would fall back to its '") + driver +
                      "' driver, which shows nothing)");
    }
    if (driver && std::strcmp(driver, "x11") == 0) end_run_when_x11_connection_is_lost();
}

class sdl_window final : public display_backend {
public:
    explicit sdl_window(const window_options& options);
    ~sdl_window() override;
    void present(const byte* pixels, const byte* dac) override;
    void poll(std::vector<byte>& keys, backend_requests& requests) override;
    void show_recording(bool on) override;
    void show_notice(const std::string& text) override;
    void show_monitor(const machine_monitor* m) override;
    void show_paused(bool paused) override;
    void wait_for_events(int timeout_ms) override;
    void sleep_until_ns(std::uint64_t t_ns) override { host_real_sleep_until_ns(t_ns); }

private:
    bool present_on_surface(const byte* pixels, const byte* dac);
    bool open_renderer();
    bool present_with_renderer(const byte* pixels, const byte* dac);
    // Whether the palette (the DAC in `format`'s pixel values) differs from the last one made.
    bool update_palette(const SDL_PixelFormat* format, const byte* dac);
    void key_down(const SDL_KeyboardEvent& e, std::vector<byte>& keys, backend_requests& r);
    void key_up(const SDL_KeyboardEvent& e, std::vector<byte>& keys);
    void release_all(std::vector<byte>& keys);
    void toggle_fullscreen();
    void set_fullscreen(bool on);
    bool maximised() const { return SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED; }
    // Gives the client area the size w x h from the place x, y, moved and narrowed as little as
    // needed to keep the window on its screen (window_placement.h).
    void place_on_screen(int x, int y, int w, int h);
    // The width of the frame's part the user gave a window `width` pixels wide: more than it
    // has when the panel beside it took some of it to keep the window on the screen.
    int chosen_frame_width(int width) const;
    void update_title();
    // The monitor panel: how wide the frame's part of a window `width` pixels wide is, whether
    // the panel is due to be drawn again, and drawing it right of the frame's part.
    int frame_area_width(int width) const;
    bool panel_due() const;
    void draw_panel(SDL_Surface* target, int x);
    std::optional<int> hovered_entry() const;

    SDL_Window* window_ = nullptr;
    std::string title_;
    // What the title says beside the name: the last notice until a state changes, then the
    // states.
    std::string notice_;
    bool recording_ = false, paused_ = false;
    std::array<std::optional<key_code>, SDL_NUM_SCANCODES> keymap_{};
    // Keys whose make code the program was sent and whose break code it was not yet.
    std::array<bool, SDL_NUM_SCANCODES> held_{};
    bool fullscreen_ = false;
    // Fullscreen by making the window as large as its screen itself: no window manager does it.
    bool own_fullscreen_ = false;
    // The size of the frame's part of the window (the window less the monitor panel) and the
    // window's place as they were last as a window, which leaving fullscreen gives back,
    // whatever F1 did meanwhile.
    int windowed_frame_width_ = 0, windowed_frame_height_ = 0;
    int windowed_x_ = 0, windowed_y_ = 0;
    // How much narrower the frame's part became so that the window with the panel fits on its
    // screen, while the window keeps the width `squeezed_width_` it was given then.
    int squeeze_ = 0, squeezed_width_ = 0;

    // The window surface the scaler writes into, as it was at the last draw; SDL makes a new
    // one when the window's size changes.
    SDL_Surface* surface_ = nullptr;
    int surface_width_ = 0, surface_height_ = 0;
    // The renderer fallback: the scaled window in `canvas_`, pushed through `texture_`.
    bool use_renderer_ = false;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_PixelFormat* texture_format_ = nullptr;
    std::vector<byte> canvas_;
    int canvas_width_ = 0, canvas_height_ = 0;

    frame_scaler scaler_;
    std::array<std::uint32_t, 256> palette_{};
    std::array<byte, dac_bytes> palette_dac_{}; // the DAC the palette was made from
    Uint32 palette_format_ = SDL_PIXELFORMAT_UNKNOWN;
    // Whether the window needs the whole frame drawn again (exposed, resized, or switched to or
    // from fullscreen). Otherwise an unchanged frame is not drawn again, and a changed one only
    // where it changed.
    bool redraw_ = true;
    std::vector<row_band> bands_;
    std::vector<SDL_Rect> rects_;
    int target_width_ = 0; // the width the scaler draws into: the frame's part of the window

    const machine_monitor* monitor_ = nullptr; // shown while not null
    monitor_panel panel_;
    bool panel_dirty_ = true;
    std::uint64_t panel_version_ = 0; // the monitor's version last drawn
    Uint32 panel_drawn_at_ = 0;       // SDL_GetTicks of the last draw
    std::optional<int> panel_hovered_;
    int mouse_x_ = -1, mouse_y_ = -1; // in the window; -1: not over it
};

sdl_window::sdl_window(const window_options& options)
    : title_(options.title), fullscreen_(options.fullscreen) {
    for (const auto& k : key_positions) keymap_[k.scancode] = *find_key(k.name);
    // The window surface as the windowing system's own image (X11: shared memory), not a
    // texture of an OpenGL renderer. A value of the user's in the environment wins.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    start_sdl_video();
    int w = int(options.scale) * logical_width;
    int h = int(options.scale) * logical_height;
    windowed_frame_width_ = w;
    windowed_frame_height_ = h;
    // Made hidden, so that it appears fullscreen when asked to, whoever makes it so.
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!window_) sdl_failed("SDL_CreateWindow");
    SDL_GetWindowPosition(window_, &windowed_x_, &windowed_y_);
    if (fullscreen_) set_fullscreen(true);
    SDL_ShowWindow(window_);
    use_renderer_ = SDL_GetHintBoolean(SDL_HINT_FRAMEBUFFER_ACCELERATION, SDL_FALSE) ||
                    !SDL_GetWindowSurface(window_);
    if (use_renderer_ && !open_renderer()) sdl_failed("SDL_CreateRenderer");
    // Black until the first retrace.
    std::vector<byte> black(frame_pixels + dac_bytes);
    present(black.data(), black.data() + frame_pixels);
}

sdl_window::~sdl_window() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (texture_format_) SDL_FreeFormat(texture_format_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

void sdl_window::present(const byte* pixels, const byte* dac) {
    if (redraw_) {
        scaler_.redraw_all();
        panel_dirty_ = true;
    }
    redraw_ = false;
    if (!use_renderer_) {
        if (present_on_surface(pixels, dac)) return;
        // The surface was lost and no new one came (SDL makes one at every size change): the
        // renderer from now on.
        use_renderer_ = true;
        surface_ = nullptr;
        if (!open_renderer()) {
            std::fprintf(stderr, "vgakit: the window can no longer draw: %s\n", SDL_GetError());
            return;
        }
        scaler_.redraw_all();
    }
    if (renderer_ && !present_with_renderer(pixels, dac)) redraw_ = true;
}

bool sdl_window::update_palette(const SDL_PixelFormat* format, const byte* dac) {
    if (format->format == palette_format_ &&
        std::memcmp(palette_dac_.data(), dac, dac_bytes) == 0) {
        return false;
    }
    for (int i = 0; i < 256; ++i) {
        const byte* c = dac + 3 * i;
        palette_[std::size_t(i)] = SDL_MapRGB(format, expand_dac_component(c[0]),
                                              expand_dac_component(c[1]),
                                              expand_dac_component(c[2]));
    }
    std::memcpy(palette_dac_.data(), dac, dac_bytes);
    palette_format_ = format->format;
    return true;
}

bool sdl_window::present_on_surface(const byte* pixels, const byte* dac) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return false;
    int frame_w = frame_area_width(surface->w);
    if (surface != surface_ || surface->w != surface_width_ || surface->h != surface_height_ ||
        frame_w != target_width_) {
        surface_ = surface;
        surface_width_ = surface->w;
        surface_height_ = surface->h;
        target_width_ = frame_w;
        panel_dirty_ = true;
        if (!scaler_.set_target(frame_w, surface->h, surface->format->BytesPerPixel,
                                surface->pitch)) {
            return false;
        }
    }
    bool palette_changed = update_palette(surface->format, dac);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    scaler_.draw(pixels, palette_.data(), palette_changed, static_cast<byte*>(surface->pixels),
                 bands_);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    bool panel = frame_w < surface->w && panel_due();
    if (panel) draw_panel(surface, frame_w);
    if (bands_.empty() && !panel) return true;
    const frame_view& view = scaler_.view();
    if (bands_.size() == 1 && bands_[0].y == 0 && bands_[0].height == surface->h &&
        (panel || frame_w == surface->w)) {
        if (SDL_UpdateWindowSurface(window_) != 0) redraw_ = true;
        return true;
    }
    rects_.clear();
    for (const row_band& b : bands_) rects_.push_back({view.x, b.y, view.width, b.height});
    if (panel) rects_.push_back({frame_w, 0, surface->w - frame_w, surface->h});
    if (SDL_UpdateWindowSurfaceRects(window_, rects_.data(), int(rects_.size())) != 0) {
        redraw_ = true;
    }
    return true;
}

bool sdl_window::open_renderer() {
    // No vsync: the PC's retrace clock paces the frames.
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) return false;
    texture_format_ = SDL_AllocFormat(SDL_PIXELFORMAT_RGB888);
    if (texture_format_) return true;
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    return false;
}

// The whole window in one streaming texture, drawn 1:1: the picture is the scaler's, whatever
// the renderer's own scaling would make of it.
bool sdl_window::present_with_renderer(const byte* pixels, const byte* dac) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return false;
    int frame_w = frame_area_width(w);
    if (!texture_ || w != canvas_width_ || h != canvas_height_ || frame_w != target_width_) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     w, h);
        if (!texture_) return false;
        canvas_width_ = w;
        canvas_height_ = h;
        target_width_ = frame_w;
        panel_dirty_ = true;
        canvas_.assign(std::size_t(w) * std::size_t(h) * 4, 0);
        if (!scaler_.set_target(frame_w, h, 4, w * 4)) return false;
    }
    bool palette_changed = update_palette(texture_format_, dac);
    scaler_.draw(pixels, palette_.data(), palette_changed, canvas_.data(), bands_);
    bool panel = frame_w < w && panel_due();
    if (panel) {
        SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormatFrom(canvas_.data(), w, h, 32, w * 4,
                                                                 SDL_PIXELFORMAT_RGB888);
        if (canvas) {
            draw_panel(canvas, frame_w);
            SDL_FreeSurface(canvas);
        }
        SDL_Rect area{frame_w, 0, w - frame_w, h};
        SDL_UpdateTexture(texture_, &area, canvas_.data() + std::size_t(frame_w) * 4, w * 4);
    }
    if (bands_.empty() && !panel) return true;
    for (const row_band& b : bands_) {
        SDL_Rect rows{0, b.y, frame_w, b.height};
        SDL_UpdateTexture(texture_, &rows, canvas_.data() + std::size_t(b.y) * std::size_t(w) * 4,
                          w * 4);
    }
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    return true;
}

void sdl_window::poll(std::vector<byte>& keys, backend_requests& requests) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) requests.quit = true;
        else if (e.type == SDL_KEYDOWN) key_down(e.key, keys, requests);
        else if (e.type == SDL_KEYUP) key_up(e.key, keys);
        else if (e.type == SDL_MOUSEMOTION) {
            mouse_x_ = e.motion.x;
            mouse_y_ = e.motion.y;
        } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_LEAVE) {
            mouse_x_ = mouse_y_ = -1;
        } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            release_all(keys);
        } else if (e.type == SDL_WINDOWEVENT) {
            redraw_ = true; // exposed, resized, moved, shown: draw the next frame whatever it is
        }
    }
}

void sdl_window::key_down(const SDL_KeyboardEvent& e, std::vector<byte>& keys,
                          backend_requests& requests) {
    SDL_Scancode at = e.keysym.scancode;
    if (at == SDL_SCANCODE_F12 || at == SDL_SCANCODE_F11 || at == SDL_SCANCODE_F1 ||
        at == SDL_SCANCODE_F10 || at == SDL_SCANCODE_PAUSE) {
        if (e.repeat) return;
        if (at == SDL_SCANCODE_F12) requests.screenshot = true;
        if (at == SDL_SCANCODE_F11) requests.toggle_recording = true;
        if (at == SDL_SCANCODE_F1) requests.monitor = true;
        if (at == SDL_SCANCODE_F10) requests.step = true;
        if (at == SDL_SCANCODE_PAUSE) requests.pause = true;
        return;
    }
    if (at == SDL_SCANCODE_RETURN && (e.keysym.mod & KMOD_ALT)) {
        if (!e.repeat) toggle_fullscreen();
        return;
    }
    if (at < 0 || at >= SDL_NUM_SCANCODES || !keymap_[at]) return;
    // A repeat is the typematic repeat: the make code again. A repeat of a key whose make code
    // never went out (held down across Alt+Enter or a focus change) is not sent.
    if (e.repeat && !held_[at]) return;
    append_make(*keymap_[at], keys);
    held_[at] = true;
}

void sdl_window::key_up(const SDL_KeyboardEvent& e, std::vector<byte>& keys) {
    SDL_Scancode at = e.keysym.scancode;
    if (at < 0 || at >= SDL_NUM_SCANCODES || !held_[at]) return;
    append_break(*keymap_[at], keys);
    held_[at] = false;
}

// Losing the focus the window hears no more key releases; without this the program would see
// the keys held down at that moment as held for ever.
void sdl_window::release_all(std::vector<byte>& keys) {
    for (int at = 0; at < SDL_NUM_SCANCODES; ++at) {
        if (!held_[at]) continue;
        append_break(*keymap_[at], keys);
        held_[at] = false;
    }
}

// The window manager gives a window leaving fullscreen the size and place it had before; the
// monitor panel may have come or gone meanwhile, so the window is then sized for the frame's
// part it had and the panel as it is now, on the screen.
void sdl_window::toggle_fullscreen() {
    bool was_maximised = maximised();
    if (!fullscreen_ && !was_maximised) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        SDL_GetWindowPosition(window_, &windowed_x_, &windowed_y_);
        windowed_frame_width_ = chosen_frame_width(w);
        windowed_frame_height_ = h;
    }
    fullscreen_ = !fullscreen_;
    redraw_ = true;
    set_fullscreen(fullscreen_);
    if (fullscreen_ || was_maximised) return;
    int panel = monitor_ ? monitor_panel_width : 0;
    place_on_screen(windowed_x_, windowed_y_, windowed_frame_width_ + panel,
                    windowed_frame_height_);
}

// The window manager's fullscreen where there is one; else the window covers its screen
// itself, and leaving it is left to the caller's place_on_screen.
void sdl_window::set_fullscreen(bool on) {
    if (on) own_fullscreen_ = !window_manager_does_fullscreen(window_);
    if (!own_fullscreen_) {
        SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        return;
    }
    SDL_Rect screen;
    if (!on || SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &screen) != 0) return;
    SDL_SetWindowPosition(window_, screen.x, screen.y);
    SDL_SetWindowSize(window_, screen.w, screen.h);
}

void sdl_window::place_on_screen(int x, int y, int w, int h) {
    window_rect placed{x, y, w, h};
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window_), &usable) == 0) {
        window_borders b;
        if (SDL_GetWindowBordersSize(window_, &b.top, &b.left, &b.bottom, &b.right) != 0) b = {};
        placed = fit_on_screen(placed, b, {usable.x, usable.y, usable.w, usable.h});
    }
    squeeze_ = monitor_ ? w - placed.width : 0;
    squeezed_width_ = placed.width;
    SDL_SetWindowSize(window_, placed.width, placed.height);
    int now_x = 0, now_y = 0;
    SDL_GetWindowPosition(window_, &now_x, &now_y);
    if (placed.x != now_x || placed.y != now_y) SDL_SetWindowPosition(window_, placed.x, placed.y);
}

int sdl_window::chosen_frame_width(int width) const {
    int squeezed = squeeze_ > 0 && width == squeezed_width_ ? squeeze_ : 0;
    return frame_area_width(width) + squeezed;
}

// The window grows by the panel's width when it shows and shrinks back when it goes, so the
// frame keeps its size; fullscreen or maximised, the frame's part narrows instead, as it does
// where the window with the panel would not fit on the screen.
void sdl_window::show_monitor(const machine_monitor* m) {
    if ((monitor_ != nullptr) == (m != nullptr)) {
        monitor_ = m;
        redraw_ = true;
        return;
    }
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &w, &h);
    int frame_w = chosen_frame_width(w);
    monitor_ = m;
    redraw_ = true;
    if (fullscreen_ || maximised()) return;
    if (m) {
        place_on_screen(x, y, frame_w + monitor_panel_width, h);
    } else {
        squeeze_ = 0;
        SDL_SetWindowSize(window_, std::max(logical_width, frame_w), h);
    }
}

void sdl_window::update_title() {
    std::string title = title_ + (notice_.empty() ? "" : ": " + notice_) +
                        (recording_ ? " (recording)" : "") + (paused_ ? " \u2014 paused" : "");
    SDL_SetWindowTitle(window_, title.c_str());
}

void sdl_window::show_notice(const std::string& text) {
    notice_ = text;
    update_title();
}

// A recording that starts, a pause or going on clears the notice. A recording's end always
// comes with a notice of its own (what was written, or why nothing was), which stays.
void sdl_window::show_recording(bool on) {
    if (on && !recording_) notice_.clear();
    recording_ = on;
    update_title();
}

void sdl_window::show_paused(bool paused) {
    if (paused != paused_) notice_.clear();
    paused_ = paused;
    update_title();
}

void sdl_window::wait_for_events(int timeout_ms) { SDL_WaitEventTimeout(nullptr, timeout_ms); }

// A window too narrow for the panel beside a frame shows only the frame.
int sdl_window::frame_area_width(int width) const {
    if (!monitor_ || width < monitor_panel_width + logical_width / 2) return width;
    return width - monitor_panel_width;
}

std::optional<int> sdl_window::hovered_entry() const {
    if (mouse_x_ < 0 || target_width_ <= 0) return std::nullopt;
    int h = use_renderer_ ? canvas_height_ : surface_height_;
    return dac_entry_at(panel_.layout(h), mouse_x_ - target_width_, mouse_y_);
}

// The panel's figures change at every frame; drawn a few times a second they stay readable
// and cost little. A new entry under the mouse, or the window's own need, draws it at once.
bool sdl_window::panel_due() const {
    if (!monitor_) return false;
    if (panel_dirty_ || hovered_entry() != panel_hovered_) return true;
    return monitor_->version() != panel_version_ && SDL_GetTicks() - panel_drawn_at_ >= 250;
}

void sdl_window::draw_panel(SDL_Surface* target, int x) {
    panel_hovered_ = hovered_entry();
    panel_.draw(target, {x, 0, target->w - x, target->h}, *monitor_, panel_hovered_);
    panel_dirty_ = false;
    panel_version_ = monitor_->version();
    panel_drawn_at_ = SDL_GetTicks();
}

} // namespace

// The window's library opens the window, or runs headless.
bool display_available(display_kind kind) { return kind != display_kind::page; }

std::unique_ptr<display_backend> open_display_backend(display_kind kind,
                                                      const window_options& window) {
    if (kind == display_kind::window) return std::make_unique<sdl_window>(window);
    return open_headless_backend();
}
