// The host as a process sees it: host_boot from the environment, and at each retrace start the
// capture files, the key log and the bytes handed to the PC. host_probe stands in for the PC.
#include "tests/host/probe_frame.h"
#include "tests/support/test_support.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

run_options probe(unsigned retraces = 0) {
    run_options o;
    o.executable = HOST_PROBE_PATH;
    if (retraces) o.arguments = {std::to_string(retraces)};
    o.timeout_seconds = 30;
    return o;
}

// Everything after the settings line.
std::string key_lines(const std::string& out) { return out.substr(out.find('\n') + 1); }

TEST(HostProcess, SettingsReachTheMachine) {
    run_options o = probe();
    o.frames = 77;
    o.environment = {{"VGAKIT_CONVENTIONAL_KB", "128"},
                     {"VGAKIT_DPMI_MEMORY_KB", "2048"},
                     {"VGAKIT_REFUSE", "interrupt-hook"},
                     {"DISPLAY", ":42"}, // no window in this executable: headless all the same
                     {"VGAKIT_DISPLAY", ""}};
    run_result r = run_program(o);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "conventional_kb=128 dpmi_memory_bytes=2097152 "
                     "stop_after_retraces=77 refuse_segment_limit=0 refuse_interrupt_hook=1\n");
    EXPECT_EQ(r.err, "");
}

TEST(HostProcess, BadSettingsStopBeforeTheProgramWithOneLine) {
    const struct {
        std::map<std::string, std::string> env;
        const char* message;
    } cases[] = {
        {{{"VGAKIT_FRAMES", "ten"}}, "vgakit: VGAKIT_FRAMES='ten': must be a whole number"},
        {{{"VGAKIT_DISPLAY", "window"}}, "vgakit: VGAKIT_DISPLAY=window"},
        {{{"VGAKIT_DISPLAY", "page"}},
         "vgakit: VGAKIT_DISPLAY=page: this program was built without a page"},
        {{{"VGAKIT_KEYS", "/no/such/keys.txt"}}, "vgakit: cannot read key script /no/such/keys"},
        {{{"VGAKIT_KEYS", "/"}}, "vgakit: cannot read key script /: it is a directory"},
        {{{"VGAKIT_CAPTURE", "/proc/version"}}, "vgakit: VGAKIT_CAPTURE=/proc/version"},
        {{{"VGAKIT_KEY_LOG", "/no/such/dir/log"}}, "vgakit: VGAKIT_KEY_LOG=/no/such/dir/log"},
        {{{"VGAKIT_GIF", "/no/such/dir/run.gif"}},
         "vgakit: VGAKIT_GIF=/no/such/dir/run.gif: No such file or directory"},
        {{{"VGAKIT_GIF", "/"}}, "vgakit: VGAKIT_GIF=/: Is a directory"},
        {{{"VGAKIT_TRACE", "/no/such/dir/t"}}, "vgakit: VGAKIT_TRACE=/no/such/dir/t: "},
        {{{"VGAKIT_TRACE_LIMIT", "lots"}}, "vgakit: VGAKIT_TRACE_LIMIT='lots': must be a size"},
    };
    for (const auto& c : cases) {
        run_options o = probe();
        o.environment = c.env;
        run_result r = run_program(o);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.out, "") << "the program must not have started";
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// Headless with neither a key script nor a frame limit, nothing but the program or a signal ends
// the run: the host says so in one line before the program starts, and only then.
TEST(HostProcess, AHeadlessRunOnlyASignalCanEndSaysSo) {
    const std::string line =
        "vgakit: headless with no key script (VGAKIT_KEYS) and no frame limit (VGAKIT_FRAMES): "
        "unless the program ends by itself, only a signal (Ctrl+C) ends the run\n";
    const struct {
        const char* what;
        const char* key_script;
        unsigned frames;
        const std::string& err;
    } cases[] = {
        {"neither", "", 0, line},
        {"a key script", "2 +a\n", 0, ""},
        {"a frame limit", "", 50, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run_options o = probe(3); // the probe ends by itself after 3 retraces
        o.key_script = c.key_script;
        o.frames = c.frames;
        o.environment = {{"VGAKIT_DISPLAY", "headless"}};
        run_result r = run_program(o);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(HostProcess, MalformedKeyScriptLineStopsWithFileAndLine) {
    run_options o = probe(5);
    o.key_script = "# keys\n3 +right\n\n7 +rigth\n";
    run_result r = run_program(o);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(" line 4: unknown key name 'rigth'"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("vgakit: key script /", 0), 0u) << r.err;
}

// Leaving for the DOS folder, the host makes the script's path absolute; its messages still name
// it as the user gave it.
TEST(HostProcess, AKeyScriptIsNamedAsTheUserGaveIt) {
    scratch_folder dir;
    std::filesystem::create_directory(dir.path() + "/dos");
    std::ofstream(dir.path() + "/bad.keys") << "3 +right\n7 +rigth\n";
    run_options o = probe(5);
    o.working_directory = dir.path();
    o.environment = {{"VGAKIT_KEYS", "bad.keys"}, {"VGAKIT_DOS_FOLDER", "dos"}};
    run_result r = run_program(o);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "vgakit: key script bad.keys line 2: unknown key name 'rigth'\n");
}

TEST(HostProcess, ScriptBytesArriveAtTheirRetracesAndAreLogged) {
    scratch_folder dir;
    run_options o = probe(8);
    o.key_script = "6 +esc\n3 +right\n6 -esc 2a\n3 -right\n20 +a\n";
    o.environment = {{"VGAKIT_KEY_LOG", dir.path() + "/keys.log"}};
    run_result r = run_program(o);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string expected = "3 e0\n3 4d\n3 e0\n3 cd\n6 01\n6 81\n6 2a\n";
    EXPECT_EQ(key_lines(r.out), expected);
    std::string log = read_file(dir.path() + "/keys.log");
    EXPECT_EQ(log.rfind("# vgakit key log: ", 0), 0u) << log; // a key script's comment
    EXPECT_EQ(log.substr(log.find('\n') + 1), expected);
}

TEST(HostProcess, CaptureHoldsEachMode13hFrameAsShown) {
    scratch_folder dir;
    run_options o = probe(5);
    o.capture_dir = dir.path() + "/frames"; // made by the host
    o.environment = {{"VGAKIT_PNG", dir.path() + "/png"}};
    run_result r = run_program(o);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // Retraces 1 and 2 are in text mode: nothing to capture.
    EXPECT_FALSE(frame_exists(o.capture_dir, 1));
    EXPECT_FALSE(frame_exists(o.capture_dir, 2));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/png/000002.png"));
    for (std::uint64_t n = 3; n <= 5; ++n) {
        SCOPED_TRACE(n);
        std::vector<byte> memory(0x10000), dac(768);
        probe_frame(n, memory.data(), dac.data());
        captured_frame f = load_frame(o.capture_dir, n);
        EXPECT_TRUE(std::equal(f.pixels.begin(), f.pixels.end(), memory.begin()));
        EXPECT_EQ(f.dac, dac);
        char png[16];
        std::snprintf(png, sizeof png, "%06llu.png", static_cast<unsigned long long>(n));
        EXPECT_TRUE(std::filesystem::exists(dir.path() + "/png/" + png));
    }
    EXPECT_FALSE(frame_exists(o.capture_dir, 6));
}

} // namespace
