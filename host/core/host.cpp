// The seam the PC calls (host.h): settings at boot, and at each retrace start the frame to show
// and capture and the key bytes to deliver. The backend behind it is the window, the page's
// canvas or nothing; what the run writes is outputs.cpp's.
#include "host/core/host.h"
#include "host/backends/backend.h"
#include "host/core/frame_pacer.h"
#include "host/core/host_error.h"
#include "host/core/outputs.h"
#include "host/core/places.h"
#include "host/core/real_time.h"
#include "host/core/settings.h"
#include "host/core/signals.h"
#include "host/keys/key_script.h"
#include "host/observers/monitor.h"
#include "host/output/frame.h"
#include "pc/pc_facts.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct host_state {
    host_settings settings;
    std::string user_folder; // where the window's keys' files go
    key_schedule script;
    std::unique_ptr<display_backend> backend; // null until host_boot: the PC's own tests
    // The frame last shown (indices, then DAC; all 0 outside mode 13h) and its retrace number.
    std::vector<byte> frame = std::vector<byte>(frame_pixels + dac_bytes);
    std::uint64_t shown = 0;
    // The window's monitor and pause (none headless or in the page).
    std::unique_ptr<machine_monitor> monitor;
    bool monitor_shown = false;
    bool pause_next = false; // stop at the next retrace start (F10 ran one frame)
    frame_pacer pacer;       // a window's or the page's frames, to real time
};

host_state the_host;
host_state& state() { return the_host; }

const char* from_environment(const char* name, void*) { return std::getenv(name); }

std::string program_name() {
    const char* name = program_invocation_short_name;
    return name && *name ? name : "program";
}

// A window or the page: frames are shown and live keys can come.
bool live(const host_state& s) { return s.settings.display != display_kind::headless && s.backend; }

void open_backend(host_state& s) {
    if (!display_available(s.settings.display)) {
        throw host_error(s.settings.display == display_kind::page
                             ? "VGAKIT_DISPLAY=page: this program was built without a page"
                             : "this program was built without a window");
    }
    window_options options{"vgakit \u2014 " + program_name(), s.settings.scale,
                           s.settings.fullscreen};
    s.backend = open_display_backend(s.settings.display, options);
}

// A signal asking the run to stop is taken here, at a moment the host chooses.
void end_if_signalled() {
    if (int signal = stop_signal()) {
        host_end_run(128 + signal, std::string("stopped by ") + signal_name(signal));
    }
}

void toggle_monitor(host_state& s) {
    s.monitor_shown = !s.monitor_shown;
    s.monitor->count_ports(s.monitor_shown);
    s.backend->show_monitor(s.monitor_shown ? s.monitor.get() : nullptr);
}

[[noreturn]] void power_off();

// What the window asked of the host besides pausing.
void serve(host_state& s, const backend_requests& r) {
    if (r.screenshot) outputs_screenshot(s.user_folder, s.shown, s.frame.data());
    if (r.toggle_recording) outputs_toggle_recording(s.user_folder);
    if (r.quit) power_off();
    if (r.monitor && s.monitor) toggle_monitor(s);
}

// Paused at a retrace start, after its frame was shown and before its keys go out: the
// window keeps showing the frame (and the monitor) and serving the host's keys; the program's
// keys queue up in `bytes` and go out at this retrace when the machine goes on. The frames'
// schedule starts again when it ends. Returns on Pause (going on) or F10 (one frame, then
// paused again at the next retrace start).
void pause_here(host_state& s, std::uint64_t n, std::vector<byte>& bytes) {
    s.monitor->set_paused(true);
    s.backend->show_paused(true);
    s.pause_next = false;
    for (;;) {
        s.backend->present(s.frame.data(), s.frame.data() + frame_pixels);
        s.backend->wait_for_events(100);
        end_if_signalled();
        backend_requests r;
        s.backend->poll(bytes, r);
        serve(s, r);
        if (r.pause) break;
        if (r.step) {
            s.pause_next = true;
            break;
        }
    }
    s.monitor->set_paused(false);
    s.backend->show_paused(false);
    s.pacer.restart(n, host_real_now_ns());
}

// Closing the window is switching the PC off: the process ends now, with none of the
// program's own exit steps. What it already wrote to the console stays written.
[[noreturn]] void power_off() { host_end_run(0, ""); }

// Headless, nothing but the program itself can end the run short of a signal: no key can come
// and no frame limit is set.
bool endless_headless(const host_settings& settings) {
    return settings.display == display_kind::headless && settings.key_script.empty() &&
           settings.frames == 0;
}

} // namespace

void host_fail(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "vgakit: %s\n", message.c_str());
    std::exit(host_status_bad_setting);
}

void host_end_run(int status, const std::string& why) {
    static bool ending = false;
    if (ending) std::_Exit(status); // a failure while the outputs are being finished
    ending = true;
    outputs_leave_display();
    std::vector<std::string> failures = outputs_finish(why);
    std::fflush(stdout);
    if (!why.empty()) std::fprintf(stderr, "vgakit: %s\n", why.c_str());
    for (const std::string& f : failures) std::fprintf(stderr, "vgakit: %s\n", f.c_str());
    std::fflush(stderr);
    std::_Exit(failures.empty() ? status : host_status_output_failed);
}

machine_settings host_boot(cpu_mode mode) {
    host_state& s = state();
    try {
        s.settings = read_settings(from_environment, nullptr,
                                   display_available(display_kind::window));
        s.user_folder = settle_places(s.settings);
        if (!s.settings.key_script.empty()) {
            s.script =
                key_schedule(load_key_script(s.settings.key_script, s.settings.key_script_name));
        }
        outputs_open(s.settings, host_end_run);
        open_backend(s);
        outputs_report_to(live(s) ? s.backend.get() : nullptr);
        if (s.settings.display == display_kind::window) {
            s.monitor = std::make_unique<machine_monitor>();
            s.monitor->attach();
        }
    } catch (const host_error& e) {
        outputs_discard(); // nothing of a run that never started is left
        host_fail(e.what());
    }
    catch_stop_signals();
    if (endless_headless(s.settings)) {
        std::fprintf(stderr, "vgakit: headless with no key script (VGAKIT_KEYS) and no frame limit "
                             "(VGAKIT_FRAMES): unless the program ends by itself, only a signal "
                             "(Ctrl+C) ends the run\n");
    }
    return to_machine_settings(s.settings, mode);
}

void host_show_frame(std::uint64_t n, const byte* video_memory, const byte* dac, byte mode) {
    host_state& s = state();
    end_if_signalled();
    bool graphics = mode == graphics_mode_320x200;
    s.shown = n;
    outputs_frame(n, video_memory, dac, graphics);
    if (!live(s)) return;
    // Other modes show a dark screen: their text goes to the host's standard output.
    if (graphics) {
        std::memcpy(s.frame.data(), video_memory, frame_pixels);
        std::memcpy(s.frame.data() + frame_pixels, dac, dac_bytes);
    } else {
        std::memset(s.frame.data(), 0, s.frame.size());
    }
    s.backend->sleep_until_ns(s.pacer.due(n, host_real_now_ns()));
    end_if_signalled();
    std::uint64_t shown_at = host_real_now_ns();
    if (s.monitor) s.monitor->frame_shown(n, mode, dac, shown_at);
    s.backend->present(s.frame.data(), s.frame.data() + frame_pixels);
    outputs_frame_shown(shown_at);
}

void host_collect_keys(std::uint64_t n, std::vector<byte>& bytes) {
    host_state& s = state();
    bytes.clear();
    s.script.take_due(n, bytes);
    if (s.backend) {
        backend_requests requests;
        s.backend->poll(bytes, requests);
        serve(s, requests);
        // Pause pressed during the frame F10 ran goes on instead of stopping again.
        bool stop = requests.pause != s.pause_next;
        s.pause_next = false;
        if (s.monitor && stop) pause_here(s, n, bytes);
    }
    if (s.monitor && !bytes.empty()) s.monitor->keys_sent(n, bytes);
    outputs_keys(n, bytes);
}

const host_seam& host_seam_for_pc() {
    static const host_seam seam = {host_show_frame, host_collect_keys, host_keys_can_come};
    return seam;
}

bool host_keys_can_come() {
    const host_state& s = state();
    return live(s) || !s.script.finished();
}
