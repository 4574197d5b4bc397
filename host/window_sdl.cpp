// The SDL2 window. The 320x200 frame is stretched to 320x240 logical pixels, the 4:3 shape of
// the monitor it was drawn for, and scaled by whole steps with nearest-pixel sampling. Host keys
// are taken by position (scancodes) and sent as scan code set 1 bytes; the host's key repeat
// becomes repeated make codes, as the keyboard's typematic repeat does.
#include "host/backend.h"
#include "host/frame.h"
#include "host/host_error.h"
#include "host/key_names.h"
#include <SDL.h>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr int logical_width = 320;
constexpr int logical_height = 240;

// Host key position to key name (key_names.h). F12 is the host's screenshot key.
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

[[noreturn]] void sdl_failed(const char* what) {
    std::string message = std::string("cannot open the window: ") + what + ": " + SDL_GetError();
    SDL_Quit();
    throw host_error(message);
}

class sdl_window final : public display_backend {
public:
    explicit sdl_window(const window_options& options);
    ~sdl_window() override;
    void present(const byte* pixels, const byte* dac) override;
    void poll(std::vector<byte>& keys, backend_requests& requests) override;

private:
    void key_down(const SDL_KeyboardEvent& e, std::vector<byte>& keys, backend_requests& r);
    void key_up(const SDL_KeyboardEvent& e, std::vector<byte>& keys);
    void release_all(std::vector<byte>& keys);
    void toggle_fullscreen();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::array<std::optional<key_code>, SDL_NUM_SCANCODES> keymap_{};
    // Keys whose make code the program was sent and whose break code it was not yet.
    std::array<bool, SDL_NUM_SCANCODES> held_{};
    bool fullscreen_ = false;
    // The frame last drawn (indices, then DAC), and whether the window needs it drawn again
    // (exposed, resized, or switched to or from fullscreen). An unchanged frame is not drawn
    // again: a demo at rest would otherwise spend most of a core scaling the same picture 70
    // times a second.
    std::vector<byte> drawn_;
    std::vector<byte> rgb_ = std::vector<byte>(rgb_frame_bytes);
    bool redraw_ = true;
};

sdl_window::sdl_window(const window_options& options) : fullscreen_(options.fullscreen) {
    for (const auto& k : key_positions) keymap_[k.scancode] = *find_key(k.name);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) sdl_failed("SDL_Init");
    Uint32 flags = SDL_WINDOW_RESIZABLE | (fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    int w = int(options.scale) * logical_width;
    int h = int(options.scale) * logical_height;
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window_) sdl_failed("SDL_CreateWindow");
    // No vsync: the PC's retrace clock paces the frames.
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) sdl_failed("SDL_CreateRenderer");
    SDL_RenderSetLogicalSize(renderer_, logical_width, logical_height);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                 frame_width, frame_height);
    if (!texture_) sdl_failed("SDL_CreateTexture");
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
}

sdl_window::~sdl_window() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

void sdl_window::present(const byte* pixels, const byte* dac) {
    bool same = drawn_.size() == frame_pixels + dac_bytes &&
                std::memcmp(drawn_.data(), pixels, frame_pixels) == 0 &&
                std::memcmp(drawn_.data() + frame_pixels, dac, dac_bytes) == 0;
    if (!redraw_ && same) return;
    drawn_.assign(pixels, pixels + frame_pixels);
    drawn_.insert(drawn_.end(), dac, dac + dac_bytes);
    redraw_ = false;
    frame_to_rgb(pixels, dac, rgb_.data());
    SDL_UpdateTexture(texture_, nullptr, rgb_.data(), frame_width * 3);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr); // 320x200 onto 320x240 logical
    SDL_RenderPresent(renderer_);
}

void sdl_window::poll(std::vector<byte>& keys, backend_requests& requests) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) requests.quit = true;
        else if (e.type == SDL_KEYDOWN) key_down(e.key, keys, requests);
        else if (e.type == SDL_KEYUP) key_up(e.key, keys);
        else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            release_all(keys);
        } else if (e.type == SDL_WINDOWEVENT) {
            redraw_ = true; // exposed, resized, moved, shown: draw the next frame whatever it is
        }
    }
}

void sdl_window::key_down(const SDL_KeyboardEvent& e, std::vector<byte>& keys,
                          backend_requests& requests) {
    SDL_Scancode at = e.keysym.scancode;
    if (at == SDL_SCANCODE_F12) {
        if (!e.repeat) requests.screenshot = true;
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

void sdl_window::toggle_fullscreen() {
    fullscreen_ = !fullscreen_;
    redraw_ = true;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

} // namespace

bool window_backend_linked() { return true; }

std::unique_ptr<display_backend> open_window_backend(const window_options& options) {
    return std::make_unique<sdl_window>(options);
}

std::unique_ptr<display_backend> open_page_backend() { return nullptr; }
