// GIF recordings and key logs of the shipped programs, run headless as real processes. Every
// GIF is checked by check_gif.py, which decodes it with Pillow and compares it with the raw
// capture of the same run (see there).
#include "host/output/capture.h"
#include "host/output/frame.h"
#include "host/output/gif_recorder.h"
#include "host/core/host_error.h"
#include "tests/recording/gif_check.h"
#include "tests/support/test_support.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

namespace fs = std::filesystem;

struct demo {
    const char* name;
    const char* path;
};
const demo demos[] = {{"clipdemo32", CLIPDEMO32_PATH},
                      {"clipdemo16", CLIPDEMO16_PATH},
                      {"traildemo16", TRAILDEMO16_PATH}};

struct demo_result {
    run_result result;
    std::string capture;
};

demo_result run_demo(const demo& d, const scratch_folder& work, const std::string& tag,
                     std::map<std::string, std::string> environment) {
    run_options o;
    o.executable = d.path;
    o.working_directory = work.path();
    o.key_script = read_file(source_dir() + "/docs/" + d.name + ".keys");
    o.capture_dir = work.path() + "/" + tag;
    o.environment = std::move(environment);
    return {run_program(o), o.capture_dir};
}

// Each demo with the README's key script: the GIF holds the captured frames at their times, the
// program's frames, banner and exit status are those of a run without the recording, and the
// README's GIF is the one this run writes.
TEST(Recording, DemosRecordExactlyWhatTheyShowAndNothingElseChanges) {
    NEED_PILLOW();
    for (const demo& d : demos) {
        SCOPED_TRACE(d.name);
        scratch_folder work = sprite_dir();
        std::string gif = work.path() + "/run.gif";
        demo_result plain = run_demo(d, work, "plain", {});
        demo_result recorded = run_demo(d, work, "recorded", {{"VGAKIT_GIF", gif}});
        ASSERT_EQ(plain.result.exit_status, 0) << plain.result.err;
        EXPECT_EQ(recorded.result.exit_status, plain.result.exit_status);
        EXPECT_EQ(recorded.result.out, plain.result.out);
        EXPECT_EQ(recorded.result.err, plain.result.err);
        auto [first, last] = captured_range(plain.capture);
        EXPECT_EQ(captured_range(recorded.capture), std::make_pair(first, last));
        EXPECT_GE(last - first + 1, 700u) << "the README's runs are 10 s";
        for (std::uint64_t n = first; n <= last; ++n) {
            std::string name = "/" + frame_file_name(n, "raw");
            ASSERT_TRUE(read_file(plain.capture + name) == read_file(recorded.capture + name))
                << "frame " << n;
        }
        run_result check = check_gif(gif, recorded.capture, first, last, 0);
        EXPECT_EQ(check.exit_status, 0) << check.err;
        std::printf("%s: %s", d.name, check.out.c_str());
        EXPECT_TRUE(read_file(gif) == read_file(source_dir() + "/docs/" + d.name + ".gif"))
            << "docs/" << d.name << ".gif is not what ./vgakit gif " << d.name << " docs/" << d.name
            << ".keys makes now";
    }
}

// A run the frame limit stops ends through the same exit: its GIF is complete, and the stop's
// line and status are those of a run without it.
TEST(Recording, ARunStoppedByTheFrameLimitFinishesItsGif) {
    NEED_PILLOW();
    scratch_folder work = sprite_dir();
    std::string gif = work.path() + "/stopped.gif";
    run_options o;
    o.executable = CLIPDEMO16_PATH;
    o.working_directory = work.path();
    o.key_script = "10 +right\n";
    o.frames = 60;
    o.capture_dir = work.path() + "/plain";
    run_result plain = run_program(o);
    o.capture_dir = work.path() + "/recorded";
    o.environment = {{"VGAKIT_GIF", gif}};
    run_result recorded = run_program(o);
    EXPECT_EQ(plain.exit_status, 120);
    EXPECT_EQ(recorded.exit_status, plain.exit_status);
    EXPECT_EQ(recorded.err, plain.err);
    auto [first, last] = captured_range(o.capture_dir);
    EXPECT_EQ(last, 60u);
    run_result check = check_gif(gif, o.capture_dir, first, last, 0);
    EXPECT_EQ(check.exit_status, 0) << check.err;
}

// What a run's key log holds is a key script that replays the run: the same frames.
TEST(Recording, AKeyLogReplaysTheRun) {
    for (const demo& d : demos) {
        SCOPED_TRACE(d.name);
        scratch_folder work = sprite_dir();
        std::string log = work.path() + "/keys.log";
        demo_result played = run_demo(d, work, "played", {{"VGAKIT_KEY_LOG", log}});
        ASSERT_EQ(played.result.exit_status, 0) << played.result.err;
        std::string text = read_file(log);
        EXPECT_EQ(text.rfind("# vgakit key log", 0), 0u) << text.substr(0, 80);
        run_options o;
        o.executable = d.path;
        o.working_directory = work.path();
        o.key_script = text;
        o.capture_dir = work.path() + "/replayed";
        run_result replayed = run_program(o);
        EXPECT_EQ(replayed.exit_status, 0) << replayed.err;
        EXPECT_EQ(replayed.out, played.result.out);
        auto range = captured_range(played.capture);
        ASSERT_EQ(captured_range(o.capture_dir), range);
        for (std::uint64_t n = range.first; n <= range.second; ++n) {
            std::string name = "/" + frame_file_name(n, "raw");
            ASSERT_TRUE(read_file(played.capture + name) == read_file(o.capture_dir + name))
                << "frame " << n;
        }
    }
}

// The demos set their palette once; here the recorder itself gets a run whose DAC fades in
// steps and comes back: an image carries its own colour table exactly while the DAC differs
// from the first one, and every colour decodes as the DAC gave it.
TEST(Recording, ColourTablesFollowTheDac) {
    NEED_PILLOW();
    scratch_folder work;
    std::string capture = work.path() + "/capture", gif = work.path() + "/fade.gif";
    fs::create_directory(capture);
    std::vector<byte> pixels(frame_pixels), dac(dac_bytes);
    for (std::size_t i = 0; i < frame_pixels; ++i) pixels[i] = byte((i % 320 + i / 320) % 256);
    for (std::size_t i = 0; i < dac_bytes; ++i) dac[i] = byte((i * 7) % 64);
    const std::vector<byte> first_dac = dac;
    {
        gif_recorder recorder(gif, output_file::kind::whole);
        for (std::uint64_t n = 5; n <= 60; ++n) {
            if (n >= 21 && n <= 33 && (n - 21) % 3 == 0) {
                for (byte& c : dac) c = byte(c * 3 / 4); // a fade step every 3 retraces
            }
            if (n == 36) dac = first_dac;
            if (n == 45) pixels[320 * 100 + 160] ^= 0xFF;
            recorder.add(n, pixels.data(), dac.data());
            write_raw_frame(capture + "/" + frame_file_name(n, "raw"), pixels.data(), dac.data());
        }
        recorder.finish();
        EXPECT_EQ(recorder.timeline().images_out(), 8u); // the first, 5 steps, back, a pixel
    }
    run_result check = check_gif(gif, capture, 5, 60, 5);
    EXPECT_EQ(check.exit_status, 0) << check.err;
    std::printf("fade: %s", check.out.c_str());
}

// A path that cannot be opened fails at once; a file that cannot take the bytes (a full disk)
// fails when the recording is finished, naming the file.
TEST(Recording, AFileThatCannotBeWrittenIsAnErrorNamingIt) {
    EXPECT_THROW(gif_recorder("/no/such/folder/run.gif", output_file::kind::whole), host_error);
    std::vector<byte> frame(frame_pixels + dac_bytes);
    try {
        gif_recorder recorder("/dev/full", output_file::kind::whole);
        recorder.add(1, frame.data(), frame.data() + frame_pixels);
        recorder.finish();
        FAIL() << "/dev/full took a GIF";
    } catch (const host_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot write /dev/full: No space left on device");
    }
}

} // namespace
