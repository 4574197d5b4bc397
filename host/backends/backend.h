// What shows the frames and gives the live keys: the window, the page's canvas or nothing
// (headless). The host's core (core/host.cpp) keeps the key script, the outputs and the frames'
// pacing; a backend puts the frame on the screen, looking its pixels up in the DAC itself, turns
// the host's key events into scan code bytes, and sleeps the way its display needs.
//
// An executable links exactly one backend library, which defines display_available and
// open_display_backend once: backends/window/ (the SDL2 window, or headless), backends/page/
// (the web page's canvas) or backends/headless_only.cpp (headless alone: the tests).
#pragma once
#include "host/core/settings.h"
#include "platform/types.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class machine_monitor;

struct window_options {
    std::string title;
    unsigned scale; // the window is scale x 320x240
    bool fullscreen;
};

// What the user asked of the host itself, beside keys for the program.
struct backend_requests {
    bool quit = false;       // the window was closed
    bool screenshot = false; // the screenshot key was pressed
    // The recording key (F11) was pressed: a GIF recording starts or stops.
    bool toggle_recording = false;
    bool monitor = false; // the monitor key (F1): show or hide the monitor panel
    bool pause = false;   // the Pause key: stop at this retrace, or go on
    bool step = false;    // F10: while paused, run one more frame
};

class display_backend {
public:
    virtual ~display_backend() = default;
    // pixels: the 64000 palette indices of the frame, row by row from the top left; dac: the 768
    // six-bit DAC bytes, entry 0 red first (frame.h: frame_to_rgb).
    virtual void present(const byte* pixels, const byte* dac) = 0;
    // Handles the host's pending events: appends the scan code set 1 bytes of key events to
    // `keys` and records what was asked of the host.
    virtual void poll(std::vector<byte>& keys, backend_requests& requests) = 0;
    // Whether a GIF recording runs (the window says so in its title).
    virtual void show_recording(bool) {}
    // A line for the user about the host's own keys' files (a screenshot saved, a recording that
    // could not be written): the window shows it in its title until the next one.
    virtual void show_notice(const std::string& text) { (void)text; }

    // The monitor panel beside the frame (the window only): shown with what `m` holds, drawn
    // again at the next present; null hides it.
    virtual void show_monitor(const machine_monitor* m) { (void)m; }
    // Paused: the window says so. Then the host waits for events between polls, up to
    // timeout_ms at a time (returning as soon as one is pending).
    virtual void show_paused(bool paused) { (void)paused; }
    virtual void wait_for_events(int timeout_ms) { (void)timeout_ms; }
    // Returns at monotonic time t_ns (host_real_now_ns) or later, never before unless a signal
    // asks the run to stop (core/signals.h): the frame pacer waits here for a frame's due time.
    // The page yields to the browser at least once, so that
    // it paints and hears its keys even when the program is behind.
    virtual void sleep_until_ns(std::uint64_t t_ns) = 0;
};

// Nothing shown, no live keys: what every backend library opens for VGAKIT_DISPLAY=headless.
std::unique_ptr<display_backend> open_headless_backend();

// Defined once by the backend library the executable links: whether it can open `kind`, and
// opening it. open_display_backend throws host_error when the display cannot be opened.
bool display_available(display_kind kind);
std::unique_ptr<display_backend> open_display_backend(display_kind kind,
                                                      const window_options& window);
