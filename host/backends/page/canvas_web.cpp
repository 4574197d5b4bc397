// The page's canvas, in the web build (emscripten). The host paces the frames to real time as
// in a window (core/frame_pacer.h); waiting here yields to the browser (emscripten_sleep, under
// ASYNCIFY), so that the page paints and hears its keys meanwhile.
//
// The page's script (web/page.js) owns the canvas and the keyboard: it hands this backend the
// KeyboardEvent.code of each key press, repeat and release, and keeps the host keys (Alt+Enter
// fullscreen, F12 screenshot) to itself, as the window does. Keys go out by position as scan
// code set 1 bytes, the extended keys with their E0h prefix.
#include "host/backends/backend.h"
#include "host/output/rgba_frame.h"
#include "host/core/real_time.h"
#include "host/keys/key_names.h"
#include <cstdint>
#include <emscripten.h>
#include <string>
#include <string_view>
#include <vector>

// The page's side (web/page.js), reached through the module's `vgakitPage` object; one call
// each per retrace, as the browser's calls cost more than the work they carry.
// Notes retrace n and draws the rectangle (x, y, w, h) of the 320x200 RGBA frame at `rgba` (w 0:
// the frame is unchanged, nothing is drawn). The frame stays in the program's memory: the page
// reads the rectangle straight from it.
// Returns 1 when the page has closed this run (a restart, another demo): the PC is switched off.
EM_JS(int, page_present, (double n, const byte* rgba, int x, int y, int w, int h), {
    var page = Module.vgakitPage;
    if (page.closed) return 1;
    page.present(n, w ? new Uint8ClampedArray(HEAPU8.buffer, rgba, 256000) : null, x, y, w, h);
    return 0;
});
// Fills `out` with the key events since the last call, one per line: "d CODE" pressed, "r CODE"
// repeated, "u CODE" released, "x" (the page lost the focus: release every key). Returns the
// number of bytes written; events that do not fit wait for the next call.
EM_JS(int, page_take_key_events, (char* out, int size), {
    var text = Module.vgakitPage.takeKeyEvents(size - 1);
    return text ? stringToUTF8(text, out, size) : 0;
});

namespace {

// KeyboardEvent.code to key name (key_names.h); the letters and digits are added in the
// constructor. F12 and Alt+Enter never arrive: the page keeps them.
const struct {
    const char* code;
    const char* name;
} key_positions[] = {
    {"Escape", "esc"},
    {"Minus", "minus"},
    {"Equal", "equals"},
    {"Backspace", "backspace"},
    {"Tab", "tab"},
    {"BracketLeft", "lbracket"},
    {"BracketRight", "rbracket"},
    {"Enter", "enter"},
    {"ControlLeft", "lctrl"},
    {"Semicolon", "semicolon"},
    {"Quote", "apostrophe"},
    {"Backquote", "grave"},
    {"ShiftLeft", "lshift"},
    {"Backslash", "backslash"},
    {"Comma", "comma"},
    {"Period", "period"},
    {"Slash", "slash"},
    {"ShiftRight", "rshift"},
    {"NumpadMultiply", "kpstar"},
    {"AltLeft", "lalt"},
    {"Space", "space"},
    {"CapsLock", "capslock"},
    {"F1", "f1"},
    {"F2", "f2"},
    {"F3", "f3"},
    {"F4", "f4"},
    {"F5", "f5"},
    {"F6", "f6"},
    {"F7", "f7"},
    {"F8", "f8"},
    {"F9", "f9"},
    {"F10", "f10"},
    {"F11", "f11"},
    {"NumLock", "numlock"},
    {"ScrollLock", "scrolllock"},
    {"Numpad7", "kp7"},
    {"Numpad8", "kp8"},
    {"Numpad9", "kp9"},
    {"NumpadSubtract", "kpminus"},
    {"Numpad4", "kp4"},
    {"Numpad5", "kp5"},
    {"Numpad6", "kp6"},
    {"NumpadAdd", "kpplus"},
    {"Numpad1", "kp1"},
    {"Numpad2", "kp2"},
    {"Numpad3", "kp3"},
    {"Numpad0", "kp0"},
    {"NumpadDecimal", "kpperiod"},
    {"NumpadEnter", "kpenter"},
    {"NumpadDivide", "kpslash"},
    {"ControlRight", "rctrl"},
    {"AltRight", "ralt"},
    {"Home", "home"},
    {"ArrowUp", "up"},
    {"PageUp", "pgup"},
    {"ArrowLeft", "left"},
    {"ArrowRight", "right"},
    {"End", "end"},
    {"ArrowDown", "down"},
    {"PageDown", "pgdn"},
    {"Insert", "insert"},
    {"Delete", "delete"},
};

struct page_key {
    std::string code;
    key_code key;
    bool held = false; // its make code went out and its break code not yet
};

class page_canvas final : public display_backend {
public:
    page_canvas();
    void present(const byte* pixels, const byte* dac) override;
    void poll(std::vector<byte>& keys, backend_requests& requests) override;
    void sleep_until_ns(std::uint64_t t_ns) override;

private:
    page_key* find(std::string_view code);
    void key_event(char kind, std::string_view code, std::vector<byte>& keys);

    std::vector<page_key> keys_;
    std::uint64_t frames_ = 0; // retraces shown: present is called at every retrace start
    bool closed_ = false;      // the page has closed this run
    rgba_frame canvas_;        // the frame on the canvas
};

page_canvas::page_canvas() {
    for (const auto& k : key_positions) keys_.push_back({k.code, *find_key(k.name)});
    for (char c = 'a'; c <= 'z'; ++c) {
        keys_.push_back({std::string("Key") + char(c - 'a' + 'A'), *find_key(std::string(1, c))});
    }
    for (char c = '0'; c <= '9'; ++c) {
        keys_.push_back({std::string("Digit") + c, *find_key(std::string(1, c))});
    }
}

// Sleeps in whole milliseconds, rounded up, until t_ns: a wake-up before then only sleeps again.
// At least one yield a frame, even when the frame is already due.
void page_canvas::sleep_until_ns(std::uint64_t t_ns) {
    std::uint64_t now = host_real_now_ns();
    bool yielded = false;
    while (now < t_ns || !yielded) {
        std::uint64_t wait_ns = now < t_ns ? t_ns - now : 0;
        emscripten_sleep(unsigned((wait_ns + 999'999) / 1'000'000));
        yielded = true;
        now = host_real_now_ns();
    }
}

void page_canvas::present(const byte* pixels, const byte* dac) {
    ++frames_;
    frame_rect changed = closed_ ? frame_rect{} : canvas_.update(pixels, dac);
    closed_ = page_present(double(frames_), canvas_.data(), changed.x, changed.y, changed.width,
                           changed.height) != 0;
}

page_key* page_canvas::find(std::string_view code) {
    for (auto& k : keys_) {
        if (k.code == code) return &k;
    }
    return nullptr;
}

void page_canvas::key_event(char kind, std::string_view code, std::vector<byte>& keys) {
    if (kind == 'x') {
        // The page lost the focus and will hear no releases: let go of every key held.
        for (auto& k : keys_) {
            if (k.held) append_break(k.key, keys);
            k.held = false;
        }
        return;
    }
    page_key* k = find(code);
    if (!k) return;
    if (kind == 'd' || (kind == 'r' && k->held)) {
        // A repeat is the typematic repeat: the make code again, for a key whose make went out.
        append_make(k->key, keys);
        k->held = true;
    } else if (kind == 'u' && k->held) {
        append_break(k->key, keys);
        k->held = false;
    }
}

void page_canvas::poll(std::vector<byte>& keys, backend_requests& requests) {
    if (closed_) {
        requests.quit = true;
        return;
    }
    char text[1024];
    for (;;) {
        int n = page_take_key_events(text, int(sizeof text));
        if (n <= 0) return;
        std::string_view events(text, std::size_t(n));
        while (!events.empty()) {
            std::size_t end = events.find('\n');
            std::string_view line = events.substr(0, end);
            if (!line.empty()) key_event(line[0], line.size() > 2 ? line.substr(2) : "", keys);
            events.remove_prefix(end == std::string_view::npos ? events.size() : end + 1);
        }
    }
}

} // namespace

// The page's library opens the canvas, or runs headless.
bool display_available(display_kind kind) { return kind != display_kind::window; }

std::unique_ptr<display_backend> open_display_backend(display_kind kind, const window_options&) {
    if (kind == display_kind::page) return std::make_unique<page_canvas>();
    return open_headless_backend();
}
