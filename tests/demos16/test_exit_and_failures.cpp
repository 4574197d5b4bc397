// How both real-mode demos end: after Escape with the banner and exit code 0, and at start-up
// with the run-time error report when sprite.pcx or the heap lets them down.
#include "tests/demos16/demo_run.h"

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sys/stat.h>

namespace {

struct program {
    const char* name;
    const char* path;
    const char* banner;
};

// clang-format off
const program programs[] = {
    {"clipdemo16", CLIPDEMO16_PATH,
     "clipdemo16 - a sprite clipped to a shrinking window (real mode)\r\n"},
    {"traildemo16", TRAILDEMO16_PATH,
     "traildemo16 - a transparent sprite leaving a trail over a pattern (real mode)\r\n"},
};
// clang-format on

class Demos16Exit : public ::testing::TestWithParam<program> {};

// Escape scripted at frame N reaches key_down during pass N's wait for retrace N, which ends
// the loop: frames 1 to N are shown, then the program leaves mode 13h before retrace N + 1.
TEST_P(Demos16Exit, EscapeEndsAfterTheFrameUnderWayWithTheBanner) {
    for (unsigned esc_frame : {1u, 7u}) {
        SCOPED_TRACE("Escape at frame " + std::to_string(esc_frame));
        scratch_folder work = sprite_dir();
        demo_run run = run_demo(GetParam().path, work, {}, esc_frame);
        EXPECT_EQ(run.result.exit_status, 0) << run.result.err;
        EXPECT_EQ(run.result.out, GetParam().banner);
        EXPECT_EQ(run.result.err, "");
        for (unsigned n = 1; n <= esc_frame; ++n)
            EXPECT_TRUE(frame_exists(run.capture_dir, n)) << "frame " << n;
        EXPECT_FALSE(frame_exists(run.capture_dir, esc_frame + 1));
    }
}

// A key delivered with Escape would act only in the pass after it, which never comes.
TEST_P(Demos16Exit, KeyPressedWithEscapeDoesNotAct) {
    scratch_folder work = sprite_dir();
    run_options o;
    o.executable = GetParam().path;
    o.working_directory = work.path();
    o.capture_dir = work.path() + "/frames";
    o.key_script = "4 +right +down +esc\n";
    o.frames = 50;
    run_result r = run_program(o);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, GetParam().banner);
    ASSERT_TRUE(frame_exists(o.capture_dir, 4));
    EXPECT_EQ(load_frame(o.capture_dir, 4).pixels, load_frame(o.capture_dir, 3).pixels);
    EXPECT_FALSE(frame_exists(o.capture_dir, 5));
}

struct failure {
    const char* what;
    int error;
    void (*prepare)(const scratch_folder& work, run_options& o);
};

// clang-format off
const failure failures[] = {
    {"sprite.pcx missing", 2,
     [](const scratch_folder& work, run_options&) {
         std::filesystem::remove(work.path() + "/sprite.pcx");
     }},
    // Opened for reading and writing, a file without write permission is refused.
    {"sprite.pcx read-only", 5,
     [](const scratch_folder& work, run_options&) {
         ::chmod((work.path() + "/sprite.pcx").c_str(), 0444);
     }},
    {"conventional memory too small for the virtual screen", 203,
     [](const scratch_folder&, run_options& o) { o.environment["VGAKIT_CONVENTIONAL_KB"] = "100"; }},
};
// clang-format on

TEST_P(Demos16Exit, StartUpFailureStopsWithTheRuntimeErrorReport) {
    for (const failure& fail : failures) {
        SCOPED_TRACE(fail.what);
        scratch_folder work = sprite_dir();
        run_options o;
        o.executable = GetParam().path;
        o.working_directory = work.path();
        o.capture_dir = work.path() + "/frames";
        o.key_script = "2 +esc\n";
        o.frames = 20;
        fail.prepare(work, o);
        run_result r = run_program(o);
        EXPECT_EQ(r.exit_status, fail.error) << r.err;
        char number[4];
        std::snprintf(number, sizeof number, "%03d", fail.error);
        const std::regex report(std::string("Runtime error ") + number +
                                " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
        EXPECT_TRUE(std::regex_match(r.out, report)) << "standard output: " << r.out;
        // Stopped before the frame loop: no retrace was waited for, so no frame was shown.
        EXPECT_FALSE(frame_exists(o.capture_dir, 1));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Programs, Demos16Exit, ::testing::ValuesIn(programs),
                         [](const ::testing::TestParamInfo<program>& info) {
                             return std::string(info.param.name);
                         });
// clang-format on

} // namespace
