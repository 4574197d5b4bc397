#include "host/core/outputs.h"
#include "host/core/host_error.h"
#include "host/observers/trace.h"
#include "host/output/capture.h"
#include "host/output/frame.h"
#include "host/output/gif_recorder.h"
#include "host/output/output_file.h"
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct run_outputs {
    std::string capture_dir, png_dir; // empty: none
    std::unique_ptr<output_file> key_log, frame_log;
    // The GIF recording under way: the settings' (VGAKIT_GIF), or the recording key's. The key
    // asks for one to start at the next retrace in mode 13h, in `requested_in`.
    std::unique_ptr<gif_recorder> gif;
    bool gif_from_key = false;
    bool gif_requested = false;
    std::string requested_in;
    run_ender end_run = nullptr;        // the core's, for a file the settings asked for
    display_backend* backend = nullptr; // the title to tell, while it may be touched
    bool live = false;                  // a window or the page: recordings are reported
    std::vector<byte> rgb = std::vector<byte>(rgb_frame_bytes); // for PNG files only
};

run_outputs outputs;

// A file the settings asked for could not be written: the run ends.
void failed(const std::string& why) { outputs.end_run(host_status_output_failed, why); }

// A line for the user about the window's keys' files: on standard error and in the title.
void notice(const std::string& text) {
    std::fprintf(stderr, "vgakit: %s\n", text.c_str());
    if (outputs.backend) outputs.backend->show_notice(text);
}

void show_recording(bool on) {
    if (outputs.backend) outputs.backend->show_recording(on);
}

std::unique_ptr<output_file> open_log(const std::string& path, const char* variable) {
    if (path.empty()) return nullptr;
    try {
        return std::make_unique<output_file>(path, output_file::kind::live);
    } catch (const host_error& e) {
        throw host_error(std::string(variable) + "=" + e.what());
    }
}

void log_line(output_file& log, const std::string& line) {
    try {
        log.write(line.data(), line.size());
        log.flush();
    } catch (const host_error& e) {
        failed(e.what());
    }
}

// `name` in `folder`; in the current folder when that is empty.
std::string in_folder(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

void capture(std::uint64_t n, const byte* video_memory, const byte* dac) {
    try {
        if (!outputs.capture_dir.empty()) {
            write_raw_frame(in_folder(outputs.capture_dir, frame_file_name(n, "raw")), video_memory,
                            dac);
        }
        if (!outputs.png_dir.empty()) {
            frame_to_rgb(video_memory, dac, outputs.rgb.data());
            write_png_frame(in_folder(outputs.png_dir, frame_file_name(n, "png")),
                            outputs.rgb.data());
        }
    } catch (const host_error& e) {
        failed(e.what());
    }
}

// The recording key's file, at the first retrace in mode 13h after it was asked for.
void start_requested_recording(std::uint64_t n) {
    outputs.gif_requested = false;
    try {
        outputs.gif = std::make_unique<gif_recorder>(
            in_folder(outputs.requested_in, "vgakit-" + frame_file_name(n, "gif")),
            output_file::kind::fresh);
        outputs.gif_from_key = true;
    } catch (const host_error& e) {
        notice("cannot record: " + std::string(e.what()));
        show_recording(false);
        return;
    }
    notice("recording " + outputs.gif->path());
}

// A recording holds what the window shows, other modes as a black screen, from its first
// retrace in mode 13h on.
void record(std::uint64_t n, const byte* video_memory, const byte* dac, bool graphics) {
    if (!outputs.gif && outputs.gif_requested && graphics) start_requested_recording(n);
    if (!outputs.gif || (!graphics && !outputs.gif->timeline().started())) return;
    static const std::vector<byte> black(frame_pixels + dac_bytes);
    try {
        if (graphics) outputs.gif->add(n, video_memory, dac);
        else outputs.gif->add(n, black.data(), black.data() + frame_pixels);
    } catch (const host_error& e) {
        outputs.gif.reset();
        if (!outputs.gif_from_key) {
            failed(e.what());
            return;
        }
        notice(std::string(e.what()) + "; the recording stops");
        show_recording(false);
    }
}

// Finishes the recording under way: its file is complete under its name once this returns.
// Returns the failure, if any; reports a recording of the recording key.
std::string stop_recording() {
    outputs.gif_requested = false;
    if (!outputs.gif) return "";
    std::unique_ptr<gif_recorder> gif = std::move(outputs.gif);
    try {
        gif->finish();
    } catch (const host_error& e) {
        return e.what();
    }
    if (outputs.gif_from_key || outputs.live) {
        const gif_timeline& t = gif->timeline();
        notice("recorded " + gif->path() + ": retraces " + std::to_string(t.first_retrace()) + "-" +
               std::to_string(t.last_retrace()) + ", " + std::to_string(t.images_out()) +
               " images");
    }
    return "";
}

void finish_log(std::unique_ptr<output_file>& log, std::vector<std::string>& failures) {
    if (!log) return;
    std::unique_ptr<output_file> f = std::move(log);
    try {
        f->finish();
    } catch (const host_error& e) {
        failures.push_back(e.what());
    }
}

// The program's exit (its return, a run-time error, the machine stopping) goes through
// std::exit: the outputs are finished on the way, and one that cannot be written whole makes
// the run's status that of a failed output.
void finish_at_exit() {
    std::vector<std::string> failures = outputs_finish("");
    if (failures.empty()) return;
    std::fflush(stdout);
    for (const std::string& f : failures) std::fprintf(stderr, "vgakit: %s\n", f.c_str());
    std::fflush(stderr);
    std::_Exit(host_status_output_failed);
}

} // namespace

void outputs_open(const host_settings& s, run_ender end_run) {
    outputs.end_run = end_run;
    outputs.capture_dir = s.capture_dir;
    if (!s.capture_dir.empty()) prepare_output_dir(s.capture_dir, "VGAKIT_CAPTURE");
    outputs.png_dir = s.png_dir;
    if (!s.png_dir.empty()) {
        if (!png_files_supported()) throw host_error("VGAKIT_PNG: this build writes no PNG files");
        prepare_output_dir(s.png_dir, "VGAKIT_PNG");
    }
    if (!s.gif_file.empty()) {
        if (!gif_files_supported()) throw host_error("VGAKIT_GIF: this build writes no GIF files");
        try {
            outputs.gif = std::make_unique<gif_recorder>(s.gif_file, output_file::kind::whole);
        } catch (const host_error& e) {
            throw host_error("VGAKIT_GIF=" + std::string(e.what()));
        }
    }
    outputs.key_log = open_log(s.key_log, "VGAKIT_KEY_LOG");
    if (outputs.key_log) {
        log_line(*outputs.key_log,
                 "# vgakit key log: FRAME BYTE, each key byte handed to the PC at the start of "
                 "retrace FRAME; as VGAKIT_KEYS, a key script that replays the run\n");
    }
    outputs.frame_log = open_log(s.frame_log, "VGAKIT_FRAME_LOG");
    if (!s.trace.empty()) trace_start(s.trace, s.trace_limit, end_run);
    std::atexit(finish_at_exit);
}

void outputs_report_to(display_backend* backend) {
    outputs.backend = backend;
    outputs.live = backend != nullptr;
    if (outputs.gif) show_recording(true);
}

void outputs_leave_display() { outputs.backend = nullptr; }

void outputs_frame(std::uint64_t n, const byte* video_memory, const byte* dac, bool graphics) {
    if (graphics) capture(n, video_memory, dac);
    if (outputs.gif || outputs.gif_requested) record(n, video_memory, dac, graphics);
}

void outputs_frame_shown(std::uint64_t t_ns) {
    if (outputs.frame_log) log_line(*outputs.frame_log, std::to_string(t_ns) + "\n");
}

void outputs_keys(std::uint64_t n, const std::vector<byte>& bytes) {
    for (byte b : bytes) trace_key_byte(b);
    if (!outputs.key_log || bytes.empty()) return;
    std::string lines;
    char line[32];
    for (byte b : bytes) {
        std::snprintf(line, sizeof line, "%llu %02x\n", static_cast<unsigned long long>(n), b);
        lines += line;
    }
    log_line(*outputs.key_log, lines);
}

void outputs_screenshot(const std::string& folder, std::uint64_t n, const byte* frame) {
    try {
        frame_to_rgb(frame, frame + frame_pixels, outputs.rgb.data());
        std::string name = write_png_frame(in_folder(folder, "vgakit-" + frame_file_name(n, "png")),
                                           outputs.rgb.data(), output_file::kind::fresh);
        notice("screenshot " + name);
    } catch (const host_error& e) {
        notice(e.what());
    }
}

void outputs_toggle_recording(const std::string& folder) {
    if (outputs.gif_requested) {
        // Asked for and taken back before a frame came (paused, or not in mode 13h).
        outputs.gif_requested = false;
        notice("the recording was called off before its first frame: nothing was written");
        show_recording(false);
        return;
    }
    if (outputs.gif) {
        bool from_key = outputs.gif_from_key;
        std::string failure = stop_recording();
        show_recording(false);
        if (failure.empty()) return;
        if (from_key) notice(failure);
        else failed(failure);
        return;
    }
    outputs.gif_requested = true;
    outputs.requested_in = folder;
    show_recording(true);
}

void outputs_discard() {
    outputs.gif.reset();
    outputs.gif_requested = false;
    trace_discard();
    outputs.key_log.reset();
    outputs.frame_log.reset();
}

std::vector<std::string> outputs_finish(const std::string& why) {
    std::vector<std::string> failures;
    std::string gif = stop_recording();
    if (!gif.empty()) failures.push_back(gif);
    try {
        trace_finish(why);
    } catch (const host_error& e) {
        failures.push_back(e.what());
    }
    finish_log(outputs.key_log, failures);
    finish_log(outputs.frame_log, failures);
    return failures;
}
