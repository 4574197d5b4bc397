// What a run writes and reads, whatever ends it, through the shipped programs run headless: an
// output that cannot be written ends the run with one line and leaves nothing half-written under
// its name; SIGINT and SIGTERM finish every output under way; relative outputs stay in the user's
// folder when the PC's DOS works in another; outputs that would overwrite an input or each other
// are refused; and no input (the picture, a key script) that is not a plain file makes a run wait.
#include "tests/recording/gif_check.h"
#include "tests/support/test_support.h"
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Right held for 300 frames, then Escape: a run that ends by itself at about retrace 330.
const char* moving_keys = "5 +right\n300 -right\n320 +esc\n321 -esc\n";

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A disk that fills up under each kind of output, and outputs to /dev/full: one line naming the
// file and the reason, status 122, and nothing left under the name asked for (nor beside it).
TEST(RunOutputs, AWriteThatFailsEndsTheRunAndLeavesNoHalfFile) {
    const struct {
        const char* name;
        const char* variable;
        const char* value;        // in the run's folder; "/dev/full" as it is
        std::uint64_t file_limit; // bytes; 0: none
        const char* failing;      // the file named in the line, in the run's folder
        const char* reason;
    } cases[] = {
        {"capture", "VGAKIT_CAPTURE", "frames", 20000, "frames/000001.raw", "File too large"},
        {"png", "VGAKIT_PNG", "frames", 600, "frames/000001.png", "File too large"},
        {"gif", "VGAKIT_GIF", "run.gif", 10000, "run.gif", "File too large"},
        {"trace", "VGAKIT_TRACE", "run.trace", 20000, "run.trace", "File too large"},
        {"gif to /dev/full", "VGAKIT_GIF", "/dev/full", 0, "/dev/full", "No space left on device"},
        {"trace to /dev/full", "VGAKIT_TRACE", "/dev/full", 0, "/dev/full",
         "No space left on device"},
        {"key log to /dev/full", "VGAKIT_KEY_LOG", "/dev/full", 0, "/dev/full",
         "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_folder work = sprite_dir();
        bool in_place = c.value[0] == '/';
        run_options o;
        o.executable = CLIPDEMO16_PATH;
        o.working_directory = work.path();
        o.key_script = moving_keys;
        o.file_size_limit = c.file_limit;
        o.environment[c.variable] = in_place ? c.value : work.file(c.value);
        run_result r = run_program(o);
        std::string failing = in_place ? c.failing : work.file(c.failing);
        EXPECT_EQ(r.exit_status, 122) << r.err;
        EXPECT_EQ(r.err, "vgakit: cannot write " + failing + ": " + c.reason + "\n");
        if (in_place) continue;
        EXPECT_FALSE(fs::exists(failing));
        std::string folder = fs::path(failing).parent_path();
        for (const std::string& name : files_in(folder)) {
            EXPECT_TRUE(name == "sprite.pcx" || name == "frames") << "left behind: " << name;
        }
    }
}

// Ctrl+C or SIGTERM on a headless run: every output finished, the GIF holding every frame shown,
// the trace ending on a whole line that says why, status 128 + the signal.
TEST(RunOutputs, ASignalFinishesEveryOutputUnderWay) {
    NEED_PILLOW();
    for (int signal : {SIGINT, SIGTERM}) {
        const char* name = signal == SIGINT ? "SIGINT" : "SIGTERM";
        SCOPED_TRACE(name);
        scratch_folder work = sprite_dir();
        std::string capture = work.file("frames"), gif = work.file("run.gif");
        run_options o;
        o.executable = CLIPDEMO16_PATH;
        o.working_directory = work.path();
        o.key_script = "5 +right\n1000000 +esc\n"; // runs until stopped
        o.capture_dir = capture;
        o.environment = {{"VGAKIT_GIF", gif}, {"VGAKIT_TRACE", work.file("run.trace")}};
        o.signal = signal;
        o.signal_when_exists = capture + "/000040.raw";
        run_result r = run_program(o);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_status, 128 + signal) << r.err;
        EXPECT_EQ(r.err, std::string("vgakit: stopped by ") + name + "\n");
        auto [first, last] = captured_range(capture);
        run_result check = check_gif(gif, capture, first, last);
        EXPECT_EQ(check.exit_status, 0) << check.err;
        std::string trace = read_file(work.file("run.trace"));
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace.back(), '\n');
        std::string end = std::string("trace ends: stopped by ") + name + "\n";
        ASSERT_GE(trace.size(), end.size());
        EXPECT_EQ(trace.substr(trace.size() - end.size()), end);
    }
}

// The PC's DOS in another folder (as `./vgakit run` gives it the kit's picture): the program
// finds sprite.pcx there, and relative outputs land in the folder it was started in.
TEST(RunOutputs, RelativeOutputsStayInTheUsersFolder) {
    scratch_folder pictures = sprite_dir();
    scratch_folder user;
    user.write_text("keys.txt", moving_keys);
    run_options o;
    o.executable = CLIPDEMO16_PATH;
    o.working_directory = user.path();
    o.environment = {{"VGAKIT_DOS_FOLDER", pictures.path()},
                     {"VGAKIT_KEYS", "keys.txt"},
                     {"VGAKIT_GIF", "run.gif"},
                     {"VGAKIT_TRACE", "run.trace"},
                     {"VGAKIT_CAPTURE", "frames"}};
    run_result r = run_program(o);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(files_in(user.path()),
              (std::vector<std::string>{"frames", "keys.txt", "run.gif", "run.trace"}));
    EXPECT_EQ(files_in(pictures.path()), std::vector<std::string>{"sprite.pcx"});
    EXPECT_TRUE(frame_exists(user.file("frames"), 300));
}

// An output that would overwrite the picture, the key script or another output is refused
// before the program starts: one line, status 2, nothing touched, and no output of the run
// that never started left behind.
TEST(RunOutputs, OutputsNamingAnInputOrEachOtherAreRefused) {
    const struct {
        const char* name;
        std::map<std::string, std::string> settings;
        const char* message;
    } cases[] = {
        {"the picture",
         {{"VGAKIT_GIF", "sprite.pcx"}},
         "vgakit: VGAKIT_GIF=sprite.pcx: that is the program's picture\n"},
        {"the picture by another path",
         {{"VGAKIT_TRACE", "./frames/../sprite.pcx"}},
         "vgakit: VGAKIT_TRACE=./frames/../sprite.pcx: that is the program's picture\n"},
        {"the key script",
         {{"VGAKIT_KEYS", "keys.txt"}, {"VGAKIT_KEY_LOG", "keys.txt"}},
         "vgakit: VGAKIT_KEY_LOG=keys.txt: that is the key script (VGAKIT_KEYS)\n"},
        {"two outputs",
         {{"VGAKIT_GIF", "out"}, {"VGAKIT_TRACE", "out"}},
         "vgakit: VGAKIT_TRACE=out: VGAKIT_GIF names that file too\n"},
        {"a DOS folder that is not there",
         {{"VGAKIT_DOS_FOLDER", "/no/such/folder"}},
         "vgakit: VGAKIT_DOS_FOLDER=/no/such/folder: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_folder work = sprite_dir();
        fs::create_directory(work.file("frames"));
        work.write_text("keys.txt", moving_keys);
        std::string picture = read_file(work.file("sprite.pcx"));
        run_options o;
        o.executable = CLIPDEMO16_PATH;
        o.working_directory = work.path();
        o.environment = c.settings;
        run_result r = run_program(o);
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_file(work.file("sprite.pcx")), picture);
        EXPECT_EQ(read_file(work.file("keys.txt")), moving_keys);
        EXPECT_EQ(files_in(work.path()),
                  (std::vector<std::string>{"frames", "keys.txt", "sprite.pcx"}));
    }
}

// A window that cannot be opened is found after the outputs were opened: they go, unwritten.
TEST(RunOutputs, ARunThatNeverStartsLeavesNoOutput) {
    scratch_folder work = sprite_dir();
    run_options o;
    o.executable = CLIPDEMO16_PATH;
    o.working_directory = work.path();
    o.environment = {{"VGAKIT_DISPLAY", "window"},  {"SDL_VIDEODRIVER", "x11"},
                     {"DISPLAY", ":65000"}, // no X server there
                     {"VGAKIT_GIF", "run.gif"},     {"VGAKIT_TRACE", "run.trace"},
                     {"VGAKIT_KEY_LOG", "keys.log"}};
    run_result r = run_program(o);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err.rfind("vgakit: cannot open the window: ", 0), 0u) << r.err;
    EXPECT_EQ(files_in(work.path()), std::vector<std::string>{"sprite.pcx"});
}

// A FIFO where the picture or the key script should be: nothing waits for a writer. The picture
// gets DOS's answer for a folder (access denied), the key script a line and status 2.
TEST(RunOutputs, InputsThatAreNoPlainFileNeverBlock) {
    const struct {
        const char* path;
        int status;
        const char* message; // the start of standard error
    } demos[] = {
        {CLIPDEMO32_PATH, 1, "clipdemo32: cannot load sprite.pcx\n"},
        {CLIPDEMO16_PATH, 5, "Runtime error 005 at "},
        {TRAILDEMO16_PATH, 5, "Runtime error 005 at "},
    };
    for (const auto& d : demos) {
        SCOPED_TRACE(d.path);
        scratch_folder work;
        ASSERT_EQ(mkfifo(work.file("sprite.pcx").c_str(), 0644), 0);
        run_options o;
        o.executable = d.path;
        o.working_directory = work.path();
        o.timeout_seconds = 20;
        run_result r = run_program(o);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_status, d.status) << r.err;
        EXPECT_EQ((r.err + r.out).find(d.message) != std::string::npos, true) << r.err << r.out;
    }
    scratch_folder work = sprite_dir();
    ASSERT_EQ(mkfifo(work.file("keys").c_str(), 0644), 0);
    run_options o;
    o.executable = CLIPDEMO16_PATH;
    o.working_directory = work.path();
    o.timeout_seconds = 20;
    o.environment = {{"VGAKIT_KEYS", work.file("keys")}};
    run_result r = run_program(o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err,
              "vgakit: cannot read key script " + work.file("keys") + ": it is not a plain file\n");
}

} // namespace
