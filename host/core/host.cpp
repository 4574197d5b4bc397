// The seam the PC calls (host.h): settings at boot, and at each retrace start the frame to show
// and capture and the key bytes to deliver. The backend behind it is the window, the page's
// canvas or nothing.
#include "host/core/host.h"
#include "host/backends/backend.h"
#include "host/core/frame_pacer.h"
#include "host/core/real_time.h"
#include "pc/pc_facts.h"
#include "host/output/capture.h"
#include "host/output/frame.h"
#include "host/output/gif_recorder.h"
#include "host/core/host_error.h"
#include "host/keys/key_script.h"
#include "host/observers/monitor.h"
#include "host/core/settings.h"
#include "host/observers/trace.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct host_state {
    host_settings settings;
    key_schedule script;
    std::unique_ptr<display_backend> backend; // null until host_boot: the PC's own tests
    std::FILE* key_log = nullptr;
    std::FILE* frame_log = nullptr;
    // The frame last shown (indices, then DAC; all 0 outside mode 13h) and its retrace number.
    std::vector<byte> frame = std::vector<byte>(frame_pixels + dac_bytes);
    std::uint64_t shown = 0;
    std::vector<byte> rgb = std::vector<byte>(rgb_frame_bytes); // for PNG files only
    // The GIF recording under way (VGAKIT_GIF, or started with the recording key), and whether
    // the recording key asked for one to start at the next retrace.
    std::unique_ptr<gif_recorder> gif;
    bool gif_requested = false;
    // The window's monitor and pause (none headless or in the page).
    std::unique_ptr<machine_monitor> monitor;
    bool monitor_shown = false;
    bool pause_next = false; // stop at the next retrace start (F10 ran one frame)
    frame_pacer pacer;       // a window's or the page's frames, to real time
};

host_state the_host;
host_state& state() { return the_host; }

const char* from_environment(const char* name, void*) { return std::getenv(name); }

std::FILE* open_log(const std::string& path, const char* variable) {
    if (path.empty()) return nullptr;
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) throw host_error(std::string(variable) + "=" + path + ": " + std::strerror(errno));
    return f;
}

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

std::string in_dir(const std::string& dir, const std::string& name) { return dir + "/" + name; }

void capture(host_state& s, std::uint64_t n, const byte* video_memory, const byte* dac) {
    try {
        if (!s.settings.capture_dir.empty()) {
            write_raw_frame(in_dir(s.settings.capture_dir, frame_file_name(n, "raw")), video_memory,
                            dac);
        }
        if (!s.settings.png_dir.empty()) {
            frame_to_rgb(video_memory, dac, s.rgb.data());
            write_png_frame(in_dir(s.settings.png_dir, frame_file_name(n, "png")), s.rgb.data());
        }
    } catch (const host_error& e) {
        host_fail(e.what());
    }
}

// The screenshot key: the frame last shown, in the current directory. A failure is reported
// and the program goes on.
void screenshot(host_state& s) {
    std::string name = "vgakit-" + frame_file_name(s.shown, "png");
    try {
        frame_to_rgb(s.frame.data(), s.frame.data() + frame_pixels, s.rgb.data());
        write_png_frame(name, s.rgb.data());
        std::fprintf(stderr, "vgakit: screenshot %s\n", name.c_str());
    } catch (const host_error& e) {
        std::fprintf(stderr, "vgakit: %s\n", e.what());
    }
}

// A recording starts at the first retrace in mode 13h after it is asked for; after that, it
// holds what the window shows: other modes as a black screen.
void record(host_state& s, std::uint64_t n, const byte* video_memory, const byte* dac,
            bool graphics) {
    if (!s.gif && s.gif_requested && graphics) {
        std::string name = "vgakit-" + frame_file_name(n, "gif");
        s.gif_requested = false;
        try {
            s.gif = std::make_unique<gif_recorder>(name);
        } catch (const host_error& e) {
            std::fprintf(stderr, "vgakit: cannot record: %s\n", e.what());
            if (s.backend) s.backend->show_recording(false);
            return;
        }
        std::fprintf(stderr, "vgakit: recording %s\n", name.c_str());
    }
    if (!s.gif || (!graphics && !s.gif->timeline().started())) return;
    static const std::vector<byte> black(frame_pixels + dac_bytes);
    try {
        if (graphics) s.gif->add(n, video_memory, dac);
        else s.gif->add(n, black.data(), black.data() + frame_pixels);
    } catch (const host_error& e) {
        std::fprintf(stderr, "vgakit: %s; the recording stops\n", e.what());
        s.gif.reset();
        if (s.backend) s.backend->show_recording(false);
    }
}

// Finishes the recording under way: its file is complete once this returns. Reports it in a
// window (where the recording key started it) or when it fails.
void stop_recording(host_state& s) {
    s.gif_requested = false;
    if (!s.gif) return;
    std::unique_ptr<gif_recorder> gif = std::move(s.gif);
    try {
        gif->finish();
        const gif_timeline& t = gif->timeline();
        if (live(s)) {
            std::fprintf(stderr, "vgakit: recorded %s: retraces %llu-%llu, %llu images\n",
                         gif->path().c_str(), static_cast<unsigned long long>(t.first_retrace()),
                         static_cast<unsigned long long>(t.last_retrace()),
                         static_cast<unsigned long long>(t.images_out()));
        }
    } catch (const host_error& e) {
        std::fprintf(stderr, "vgakit: %s\n", e.what());
    }
}

// The recording key: starts a recording to vgakit-NNNNNN.gif in the current folder, NNNNNN its
// first retrace, or stops the one under way.
void toggle_recording(host_state& s) {
    bool start = !s.gif && !s.gif_requested;
    if (start) s.gif_requested = true;
    else stop_recording(s);
    if (s.backend) s.backend->show_recording(start);
}

// The program's exit (machine_stop, a failing setting) goes through std::exit.
void finish_recording_at_exit() { stop_recording(state()); }

void toggle_monitor(host_state& s) {
    s.monitor_shown = !s.monitor_shown;
    s.monitor->count_ports(s.monitor_shown);
    s.backend->show_monitor(s.monitor_shown ? s.monitor.get() : nullptr);
}

[[noreturn]] void power_off(host_state& s);

// What the window asked of the host besides pausing.
void serve(host_state& s, const backend_requests& r) {
    if (r.screenshot) screenshot(s);
    if (r.toggle_recording) toggle_recording(s);
    if (r.quit) power_off(s);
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
[[noreturn]] void power_off(host_state& s) {
    stop_recording(s);
    s.backend.reset();
    trace_finish();
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace

void host_fail(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "vgakit: %s\n", message.c_str());
    std::exit(2);
}

machine_settings host_boot(cpu_mode mode) {
    host_state& s = state();
    try {
        s.settings = read_settings(from_environment, nullptr,
                                   display_available(display_kind::window));
        if (!s.settings.key_script.empty()) {
            s.script = key_schedule(load_key_script(s.settings.key_script));
        }
        if (!s.settings.capture_dir.empty()) {
            prepare_output_dir(s.settings.capture_dir, "VGAKIT_CAPTURE");
        }
        if (!s.settings.png_dir.empty()) {
            if (!png_files_supported())
                throw host_error("VGAKIT_PNG: this build writes no PNG files");
            prepare_output_dir(s.settings.png_dir, "VGAKIT_PNG");
        }
        if (!s.settings.gif_file.empty()) {
            if (!gif_files_supported())
                throw host_error("VGAKIT_GIF: this build writes no GIF files");
            try {
                s.gif = std::make_unique<gif_recorder>(s.settings.gif_file);
            } catch (const host_error& e) {
                throw host_error("VGAKIT_GIF=" + std::string(e.what()));
            }
        }
        std::atexit(finish_recording_at_exit);
        s.key_log = open_log(s.settings.key_log, "VGAKIT_KEY_LOG");
        if (s.key_log) {
            std::fputs(
                "# vgakit key log: FRAME BYTE, each key byte handed to the PC at the start of "
                "retrace FRAME; as VGAKIT_KEYS, a key script that replays the run\n",
                s.key_log);
        }
        s.frame_log = open_log(s.settings.frame_log, "VGAKIT_FRAME_LOG");
        if (!s.settings.trace.empty()) trace_start(s.settings.trace, s.settings.trace_limit);
        open_backend(s);
        if (s.gif) s.backend->show_recording(true);
        if (s.settings.display == display_kind::window) {
            s.monitor = std::make_unique<machine_monitor>();
            s.monitor->attach();
        }
    } catch (const host_error& e) {
        host_fail(e.what());
    }
    return to_machine_settings(s.settings, mode);
}

void host_show_frame(std::uint64_t n, const byte* video_memory, const byte* dac, byte mode) {
    host_state& s = state();
    bool graphics = mode == graphics_mode_320x200;
    s.shown = n;
    if (graphics) capture(s, n, video_memory, dac);
    if (s.gif || s.gif_requested) record(s, n, video_memory, dac, graphics);
    if (!live(s)) return;
    // Other modes show a dark screen: their text goes to the host's standard output.
    if (graphics) {
        std::memcpy(s.frame.data(), video_memory, frame_pixels);
        std::memcpy(s.frame.data() + frame_pixels, dac, dac_bytes);
    } else {
        std::memset(s.frame.data(), 0, s.frame.size());
    }
    s.backend->sleep_until_ns(s.pacer.due(n, host_real_now_ns()));
    std::uint64_t shown_at = host_real_now_ns();
    if (s.monitor) s.monitor->frame_shown(n, mode, dac, shown_at);
    s.backend->present(s.frame.data(), s.frame.data() + frame_pixels);
    if (s.frame_log) {
        std::fprintf(s.frame_log, "%llu\n", static_cast<unsigned long long>(shown_at));
        std::fflush(s.frame_log);
    }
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
    for (byte b : bytes) trace_key_byte(b);
    if (s.monitor && !bytes.empty()) s.monitor->keys_sent(n, bytes);
    if (s.key_log && !bytes.empty()) {
        for (byte b : bytes) {
            std::fprintf(s.key_log, "%llu %02x\n", static_cast<unsigned long long>(n), b);
        }
        std::fflush(s.key_log);
    }
}

const host_seam& host_seam_for_pc() {
    static const host_seam seam = {host_show_frame, host_collect_keys, host_keys_can_come};
    return seam;
}

bool host_keys_can_come() {
    const host_state& s = state();
    return live(s) || !s.script.finished();
}
