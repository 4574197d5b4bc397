// Running the kit's executables as real processes, the way a user or a script runs them, and
// reading back what they captured.
//
//   scratch_folder work = sprite_dir();            // a fresh folder holding sprite.pcx
//   run_options o;
//   o.executable = CLIPDEMO16_PATH;
//   o.working_directory = work.path();
//   o.key_script = "5 +right\n15 -right\n20 +esc\n21 -esc\n";
//   o.frames = 100;                                 // VGAKIT_FRAMES, 0: unset
//   o.capture_dir = work.path() + "/frames";        // VGAKIT_CAPTURE, empty: unset
//   run_result r = run_program(o);
//   EXPECT_EQ(r.exit_status, 0) << r.err;
//   captured_frame f = load_frame(o.capture_dir, 10); // pixels[x + 320 * y], dac[3 * n + c]
//
// The program always runs headless (VGAKIT_DISPLAY=headless) unless `environment` says
// otherwise, and is killed when it outlives the timeout.
#pragma once
#include "tests/support/scratch_folder.h"
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A fresh scratch folder holding a copy of the kit's assets/sprite.pcx as sprite.pcx.
scratch_folder sprite_dir();
// The kit's source tree (for assets and fixtures).
std::string source_dir();

struct run_options {
    std::string executable;
    std::vector<std::string> arguments;
    std::string working_directory;                  // empty: the test's own
    std::string key_script;                         // the script's text; empty: no VGAKIT_KEYS
    unsigned frames = 0;                            // VGAKIT_FRAMES; 0: unset
    std::string capture_dir;                        // VGAKIT_CAPTURE; empty: unset
    std::map<std::string, std::string> environment; // more variables, or overrides
    int timeout_seconds = 60;
    // A disk that fills up: files the program writes may grow to this many bytes (ulimit -f,
    // with SIGXFSZ ignored, so that a write past it fails as on a full disk); 0: no limit.
    std::uint64_t file_size_limit = 0;
    // `signal` (SIGINT, SIGTERM) is sent once `signal_when_exists` names a file; 0: none.
    int signal = 0;
    std::string signal_when_exists;
};

struct run_result {
    int exit_status = -1; // the exit status; -1 when the process ended by a signal
    int signal = 0;       // the signal that ended it, 0 if none
    bool timed_out = false;
    std::string out; // standard output
    std::string err; // standard error
};

// Starts the program with the test's environment plus the options', collects both output
// streams and waits for it; kills it (SIGKILL) at the timeout and says so in the result.
run_result run_program(const run_options& options);

// The whole file; empty when it cannot be read.
std::string read_file(const std::string& path);

struct captured_frame {
    std::vector<std::uint8_t> pixels; // 64000: pixel (x, y) at x + 320 * y
    std::vector<std::uint8_t> dac;    // 768: entry n's red, green, blue at 3n, 3n+1, 3n+2
    std::uint8_t at(int x, int y) const { return pixels[std::size_t(x + 320 * y)]; }
};

// Frame n of a capture directory (NNNNNN.raw). Throws std::runtime_error when the file is
// missing or not 64768 bytes long.
captured_frame load_frame(const std::string& capture_dir, std::uint64_t n);
bool frame_exists(const std::string& capture_dir, std::uint64_t n);
