// The host's settings, read once from the environment (VGAKIT_*; the README lists them).
#pragma once
#include "pc/machine.h"
#include <cstddef>
#include <cstdint>
#include <string>

// page: the canvas of the web build's page, which runs the PC on the virtual clock and waits for
// each frame's due time itself (a browser cannot promise real time).
enum class display_kind { window, headless, page };

struct host_settings {
    display_kind display = display_kind::headless;
    std::string key_script;  // path, empty: none
    std::string capture_dir; // .raw frames, empty: none
    std::string png_dir;     // .png frames, empty: none
    std::string gif_file;    // the run as an animated GIF, empty: none
    std::string key_log;     // file, empty: none
    std::string frame_log;   // file, empty: none
    std::string dos_folder;  // where the PC's DOS finds the program's files; empty: here
    unsigned scale = 3;      // window size = scale x 320x240
    bool fullscreen = false;
    unsigned frames = 0; // stop after this many retraces, 0: never
    unsigned conventional_kb = 640;
    std::size_t dpmi_memory_bytes = std::size_t(64) << 20;
    bool refuse_segment_limit = false;
    bool refuse_interrupt_hook = false;

    std::string trace;                                   // VGAKIT_TRACE file, empty: none
    std::uint64_t trace_limit = std::uint64_t(64) << 20; // bytes
};

// Where the settings come from: the environment, or a table in tests. Returns null (or an empty
// string, which counts as unset) for a variable that is not set.
using environment_lookup = const char* (*)(const char* name, void* context);

// Throws host_error naming the variable for a value it cannot take. `window_available`: this
// program has a window backend; together with $DISPLAY it decides the default display.
host_settings read_settings(environment_lookup lookup, void* context, bool window_available);

// The machine's share of the settings: what the PC is told at reset.
machine_settings to_machine_settings(const host_settings& s, cpu_mode mode);
