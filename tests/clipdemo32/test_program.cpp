// The shipped clipdemo32 run headless as a real process: key scripts in, captured frames,
// standard output and exit status out.
//
// Frame n is what pass n of the frame loop drew (retrace n ends pass n). Key bytes scripted at
// frame n arrive at the start of retrace n, so the first poll to see them is pass n + 1: a key
// pressed at frame n reads "just pressed" in pass n + 1 and "held" from pass n + 2, the first
// frame that shows it moving. A keyboard byte renews the driver's whole snapshot, so a key whose
// make code is followed by another byte before its poll reads "held" at once.
#include "gfx32/velmor.h"
#include "pc/machine.h"
#include "pc/stop.h"
#include "tests/support/test_support.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct picture {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(64000);
    std::vector<std::uint8_t> palette = std::vector<std::uint8_t>(768);
    std::uint8_t at(int x, int y) const { return pixels[std::size_t(x + 320 * y)]; }
};

// The shipped sprite.pcx as the library's loader reads it.
const picture& sprite_picture() {
    static const picture loaded = [] {
        picture p;
        scratch_folder dir = sprite_dir();
        const fs::path previous = fs::current_path();
        fs::current_path(dir.path()); // DOS opens files in the current directory
        machine_reset(machine_settings{.mode = cpu_mode::protected_mode});
        const byte result = loadPCX("sprite.pcx", p.palette.data(), p.pixels.data());
        fs::current_path(previous);
        EXPECT_EQ(result, 0);
        return p;
    }();
    return loaded;
}

// What the demo's loop has at the start of a pass: the sprite's place and the four edges.
struct demo_state {
    std::int32_t sx = 160, sy = 100;
    std::int32_t left = 0, right = 319, top = 0, bottom = 199;
};

void plot(std::vector<std::uint8_t>& f, std::int64_t x, std::int64_t y, std::uint8_t colour) {
    if (x >= 0 && x <= 319 && y >= 0 && y <= 199) f[std::size_t(x + 320 * y)] = colour;
}

// The frame a pass draws, from the demo's rules: over `background`, sprite cell (i, j) with
// 1 <= i, j <= 31 at (sx + i, sy + j) when that lies strictly inside the window, then the top,
// left, right and bottom edges in 15, 14, 14, 15, each cut to the screen.
std::vector<std::uint8_t> expected_frame(const demo_state& s,
                                         const std::vector<std::uint8_t>& background) {
    const picture& pic = sprite_picture();
    std::vector<std::uint8_t> f = background;
    for (int i = 1; i <= 31; ++i)
        for (int j = 1; j <= 31; ++j) {
            const std::int64_t X = std::int64_t(s.sx) + i, Y = std::int64_t(s.sy) + j;
            if (s.left < X && X < s.right && s.top < Y && Y < s.bottom) plot(f, X, Y, pic.at(i, j));
        }
    const auto across = [&](std::int32_t y, std::uint8_t c) {
        for (std::int64_t x = std::min(s.left, s.right); x <= std::max(s.left, s.right); ++x)
            plot(f, x, y, c);
    };
    const auto down = [&](std::int32_t x, std::uint8_t c) {
        for (std::int64_t y = std::min(s.top, s.bottom); y <= std::max(s.top, s.bottom); ++y)
            plot(f, x, y, c);
    };
    across(s.top, 15);
    down(s.left, 14);
    down(s.right, 14);
    across(s.bottom, 15);
    return f;
}

const std::vector<std::uint8_t> black(64000, 0);

// Empty when equal; else the first pixel that differs.
std::string difference(const captured_frame& got, const std::vector<std::uint8_t>& want) {
    for (std::size_t n = 0; n < want.size(); ++n)
        if (got.pixels[n] != want[n]) {
            std::ostringstream o;
            o << "pixel (" << n % 320 << ", " << n / 320 << ") is " << int(got.pixels[n])
              << ", expected " << int(want[n]);
            return o.str();
        }
    return "";
}

struct demo_run {
    scratch_folder dir = sprite_dir();
    run_options options;
    run_result result;

    demo_run(const std::string& key_script, unsigned frames) {
        options.executable = CLIPDEMO32_PATH;
        options.working_directory = dir.path();
        options.key_script = key_script;
        options.frames = frames;
        options.capture_dir = dir.path() + "/frames";
        fs::create_directory(options.capture_dir);
        result = run_program(options);
    }
    captured_frame frame(std::uint64_t n) const { return load_frame(options.capture_dir, n); }
    bool has_frame(std::uint64_t n) const { return frame_exists(options.capture_dir, n); }

    // Frames 2 to last against the rules, with `state(n)` the state pass n drew.
    void expect_frames(int last, const std::function<demo_state(int)>& state) const {
        for (int n = 2; n <= last; ++n)
            ASSERT_EQ(difference(frame(n), expected_frame(state(n), black)), "") << "frame " << n;
    }
    // Ended normally in pass last + 1, after showing frame `last`.
    void expect_ended_after(int last) const {
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_TRUE(has_frame(last));
        EXPECT_FALSE(has_frame(last + 1));
    }
};

std::int32_t steps_since(int n, int first_moving_frame) {
    return std::max(0, n - first_moving_frame + 1);
}

TEST(Clipdemo32, FirstFrameShowsThePictureThenBlackUntilEscape) {
    demo_run run("3 +esc\n4 -esc\n", 50);
    run.expect_ended_after(3);
    const picture& pic = sprite_picture();

    const captured_frame first = run.frame(1);
    EXPECT_EQ(difference(first, expected_frame({}, pic.pixels)), "");
    EXPECT_TRUE(first.dac == pic.palette);
    run.expect_frames(3, [](int) { return demo_state{}; });

    const captured_frame second = run.frame(2);
    for (int i = 1; i <= 31; ++i)
        for (int j = 1; j <= 31; ++j)
            ASSERT_EQ(second.at(160 + i, 100 + j), pic.at(i, j)) << i << ", " << j;
    for (int k = 0; k <= 32; ++k) {
        EXPECT_EQ(second.at(160 + k, 100), 0) << k; // row 0 of the sprite is not drawn
        EXPECT_EQ(second.at(160, 100 + k), 0) << k; // nor column 0
        EXPECT_EQ(second.at(192, 100 + k), 0) << k;
        EXPECT_EQ(second.at(160 + k, 132), 0) << k;
    }
    EXPECT_EQ(second.at(0, 0), 14);
    EXPECT_EQ(second.at(319, 0), 14);
    EXPECT_EQ(second.at(0, 199), 15);
    EXPECT_EQ(second.at(319, 199), 15);
    for (int x = 1; x <= 318; ++x) ASSERT_TRUE(second.at(x, 0) == 15 && second.at(x, 199) == 15);
    for (int y = 1; y <= 198; ++y) ASSERT_TRUE(second.at(0, y) == 14 && second.at(319, y) == 14);
}

TEST(Clipdemo32, EscapeLeavesTextModeTheBannerAndStatus0) {
    demo_run run("3 +esc\n", 50);
    run.expect_ended_after(3);
    EXPECT_TRUE(run.result.err.empty()) << run.result.err;
    const std::string& out = run.result.out;
    EXPECT_EQ(out.rfind("clipdemo32", 0), 0u) << out;
    EXPECT_EQ(out.find_first_of("\r\n%"), std::string::npos) << out;
}

TEST(Clipdemo32, RightHeldMovesFromTheSecondFrameThatSeesIt) {
    demo_run run("5 +right\n15 -right\n20 +esc\n", 60);
    run.expect_ended_after(20);
    // Down at frame 5: pass 6 reads it just pressed, passes 7 to 15 move; pass 16 sees it up.
    run.expect_frames(20, [](int n) {
        demo_state s;
        s.sx = 160 + std::min(steps_since(n, 7), 9);
        return s;
    });
}

TEST(Clipdemo32, LeftAndRightTogetherCancel) {
    struct schedule {
        const char* script;
        std::function<std::int32_t(int)> sx;
    };
    const schedule schedules[] = {
        // Left alone for passes 7 to 11 (Right reads just pressed in pass 11), then both.
        {"5 +left\n10 +right\n20 -left -right\n25 +esc\n",
         [](int n) { return 160 - std::min(steps_since(n, 7), 5); }},
        // Right's bytes follow Left's, so Left reads held in pass 6 already, Right from pass 7.
        {"5 +left +right\n15 -left -right\n25 +esc\n", [](int n) { return n >= 6 ? 159 : 160; }},
    };
    for (const schedule& sch : schedules) {
        SCOPED_TRACE(sch.script);
        demo_run run(sch.script, 60);
        run.expect_ended_after(25);
        run.expect_frames(25, [&](int n) {
            demo_state s;
            s.sx = sch.sx(n);
            return s;
        });
    }
}

TEST(Clipdemo32, SpriteMovesWhollyOffTheScreenAndBack) {
    demo_run run("5 +down\n110 -down\n115 +up\n220 -up\n225 +esc\n", 300);
    run.expect_ended_after(225);
    // Down moves passes 7 to 110 (sy 204 at the end, off screen from sy 199); Up passes 117 to 220.
    run.expect_frames(225, [](int n) {
        demo_state s;
        s.sy = 100 + std::min(steps_since(n, 7), 104) - std::min(steps_since(n, 117), 104);
        return s;
    });
    const captured_frame off = run.frame(110);
    EXPECT_EQ(difference(off, expected_frame({.sy = 400}, black)), "") << "only the outline";
}

TEST(Clipdemo32, EdgesMoveInCutTheSpriteAndCross) {
    struct schedule {
        const char* script;
        int last;
        std::function<demo_state(int)> state;
        std::function<void(const demo_run&)> spot_checks;
    };
    const picture& pic = sprite_picture();
    const schedule schedules[] = {
        {"5 +l\n60 +j\n200 +esc\n", 200,
         [](int n) {
             demo_state s;
             s.left = steps_since(n, 7);
             s.right = 319 - steps_since(n, 62);
             return s;
         },
         [&](const demo_run& run) {
             const captured_frame f = run.frame(189); // left 183, right 191
             EXPECT_EQ(f.at(183, 110), 14);
             EXPECT_EQ(f.at(184, 110), pic.at(24, 10));
             EXPECT_EQ(f.at(190, 110), pic.at(30, 10));
             EXPECT_EQ(f.at(191, 110), 14);
             const captured_frame crossed = run.frame(200); // left 194, right 180
             EXPECT_EQ(crossed.at(194, 0), 14);
             EXPECT_EQ(crossed.at(180, 0), 14);
             EXPECT_EQ(crossed.at(187, 0), 15);
             EXPECT_EQ(crossed.at(187, 110), 0);
         }},
        {"5 +k\n60 +i\n140 +esc\n", 140,
         [](int n) {
             demo_state s;
             s.top = steps_since(n, 7);
             s.bottom = 199 - steps_since(n, 62);
             return s;
         },
         [&](const demo_run& run) {
             const captured_frame f = run.frame(129); // top 123, bottom 131
             EXPECT_EQ(f.at(170, 123), 15);
             EXPECT_EQ(f.at(170, 124), pic.at(10, 24));
             EXPECT_EQ(f.at(170, 130), pic.at(10, 30));
             EXPECT_EQ(f.at(170, 131), 15);
         }},
        // L, then I, J and K one frame apart: all four edges close in, then cross.
        {"5 +l\n8 +i\n9 +j\n10 +k\n180 +esc\n", 180,
         [](int n) {
             demo_state s;
             s.left = steps_since(n, 7);
             s.bottom = 199 - steps_since(n, 10);
             s.right = 319 - steps_since(n, 11);
             s.top = steps_since(n, 12);
             return s;
         },
         [&](const demo_run& run) {
             const captured_frame f = run.frame(180); // left 174, right 149, top 169, bottom 28
             EXPECT_EQ(f.at(174, 169), 14);
             EXPECT_EQ(f.at(149, 169), 14);
             EXPECT_EQ(f.at(174, 28), 15);
             EXPECT_EQ(f.at(149, 28), 15);
             EXPECT_EQ(f.at(160, 169), 15);
             EXPECT_EQ(f.at(174, 100), 14);
         }},
    };
    for (const schedule& sch : schedules) {
        SCOPED_TRACE(sch.script);
        demo_run run(sch.script, 400);
        run.expect_ended_after(sch.last);
        run.expect_frames(sch.last, sch.state);
        sch.spot_checks(run);
    }
}

TEST(Clipdemo32, AnotherByteBeforeThePollMakesEscapeReadHeld) {
    // Another key's press or release, a typematic repeat of Escape, an E0 prefix.
    for (const char* other : {"+a", "-a", "01", "e0"}) {
        SCOPED_TRACE(other);
        demo_run run(std::string("3 +esc ") + other + "\n6 -esc\n8 +esc\n", 60);
        run.expect_ended_after(8);
        EXPECT_EQ(run.result.out.rfind("clipdemo32", 0), 0u);
    }
}

struct startup_failure {
    std::string name;
    std::function<void(const std::string& dir)> prepare;
    std::map<std::string, std::string> environment;
    std::string message;
};

// clang-format off
const startup_failure startup_failures[] = {
    {"missing_picture", [](const std::string& d) { fs::remove(d + "/sprite.pcx"); }, {},
     "clipdemo32: cannot load sprite.pcx\n"},
    {"picture_is_a_directory",
     [](const std::string& d) {
         fs::remove(d + "/sprite.pcx");
         fs::create_directory(d + "/sprite.pcx");
     },
     {}, "clipdemo32: cannot load sprite.pcx\n"},
    {"picture_of_10_bytes",
     [](const std::string& d) { std::ofstream(d + "/sprite.pcx", std::ios::binary) << "0123456789"; },
     {}, "clipdemo32: cannot load sprite.pcx\n"},
    {"no_memory_for_the_back_buffer", [](const std::string&) {},
     {{"VGAKIT_DPMI_MEMORY_KB", "32"}}, "clipdemo32: no memory for the 64000-byte back buffer\n"},
    {"segment_limit_refused", [](const std::string&) {}, {{"VGAKIT_REFUSE", "segment-limit"}},
     "clipdemo32: near-pointer access refused by the DPMI host\n"},
    {"keyboard_hook_refused", [](const std::string&) {}, {{"VGAKIT_REFUSE", "interrupt-hook"}},
     "clipdemo32: keyboard hook refused by the DOS extender\n"},
};
// clang-format on

void PrintTo(const startup_failure& c, std::ostream* os) { *os << c.name; }

class Clipdemo32StartupFailure : public ::testing::TestWithParam<startup_failure> {};

TEST_P(Clipdemo32StartupFailure, OneLineOnStandardErrorAndStatus1) {
    const startup_failure& c = GetParam();
    scratch_folder dir = sprite_dir();
    c.prepare(dir.path());
    run_options o;
    o.executable = CLIPDEMO32_PATH;
    o.working_directory = dir.path();
    o.key_script = "3 +esc\n";
    o.frames = 20;
    o.capture_dir = dir.path() + "/frames";
    fs::create_directory(o.capture_dir);
    o.environment = c.environment;
    const run_result r = run_program(o);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(frame_exists(o.capture_dir, 1)) << "the frame loop ran";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Startup, Clipdemo32StartupFailure, ::testing::ValuesIn(startup_failures),
                         [](const auto& info) { return info.param.name; });
// clang-format on

// Headless, the clock moves only with the program's status reads, so a run is a function of its
// inputs: two runs with the same keys capture the same bytes, frame for frame.
TEST(Clipdemo32, TwoHeadlessRunsCaptureTheSameBytes) {
    scratch_folder dir = sprite_dir();
    auto capture = [&](const std::string& name) {
        run_options o;
        o.executable = CLIPDEMO32_PATH;
        o.working_directory = dir.path();
        o.key_script = "3 +right\n20 +i +l\n30 -right\n35 -i -l +up\n50 -up\n";
        o.frames = 60;
        o.capture_dir = dir.path() + "/" + name;
        const run_result r = run_program(o);
        EXPECT_EQ(r.exit_status, stop_status_retrace_limit) << r.err;
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(o.capture_dir)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            files[entry.path().filename().string()] = bytes.str();
        }
        return files;
    };
    const auto first = capture("first"), second = capture("second");
    EXPECT_EQ(first.size(), 60u);
    EXPECT_TRUE(first == second) << "the two runs' captures differ";
}

} // namespace
