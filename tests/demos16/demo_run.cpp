/*
 * Runs a demo under scripted keys and supplies the reference its frames are judged by. Holds
 * become a key script, and run_demo adds Escape as its last line. Tests load frames from the
 * returned capture directory and compare them with a surface built in part from the decoded
 * picture.
 */
#include "tests/demos16/demo_run.h"

#include "gfx32/velmor.h"
#include "pc/machine.h"
#include "pc/stop.h"
#include <cctype>
#include <stdexcept>

const picture& sprite_picture() {
    // Decoded on the first call only; if that throws, the static stays uninitialised and the next
    // call tries again.
    static const picture decoded = [] {
        machine_reset(machine_settings{.mode = cpu_mode::protected_mode});
        picture p;
        p.pixels.assign(64000, 0);
        p.dac.assign(768, 0);
        const std::string name = source_dir() + "/assets/sprite.pcx";
        if (loadPCX(name.c_str(), p.dac.data(), p.pixels.data()) != 0)
            throw std::runtime_error("cannot decode " + name);
        return p;
    }();
    return decoded;
}

// Lines follow the holds, not frame order: up {1, 7} then right {1, 4} gives frames 1, 8, 1, 5.
std::string key_script(const std::vector<hold>& holds) {
    std::string script;
    for (const hold& h : holds) {
        script += std::to_string(h.from) + " +" + h.key + "\n";
        script += std::to_string(h.from + h.passes) + " -" + h.key + "\n";
    }
    return script;
}

demo_run run_demo(const std::string& executable, const scratch_folder& work,
                  const std::vector<hold>& holds, unsigned esc_frame) {
    demo_run run;
    run.capture_dir = work.path() + "/frames";
    run_options o;
    o.executable = executable;
    o.working_directory = work.path();
    o.key_script = key_script(holds) + std::to_string(esc_frame) + " +esc\n";
    // A program that misses Escape is stopped by the machine instead of hanging the test.
    o.frames = esc_frame + 50;
    o.capture_dir = run.capture_dir;
    run.result = run_program(o);
    return run;
}

void surface::plot(int x, int y, std::uint8_t color) {
    // The cast wraps modulo 65536: (0, 205) gives 65600, so offset 64, while (-1, 0) gives 65535
    // and is dropped.
    const auto offset = std::uint16_t(x + 320 * y);
    if (offset < 64000) pixels[offset] = color;
}

::testing::AssertionResult frame_matches(const captured_frame& frame, const surface& expected) {
    std::string report;
    int differing = 0;
    for (int i = 0; i < 64000; ++i) {
        if (frame.pixels[std::size_t(i)] == expected.pixels[std::size_t(i)]) continue;
        // Counting goes on past eight, so the reported total is exact.
        if (++differing <= 8)
            report += " (" + std::to_string(i % 320) + "," + std::to_string(i / 320) + ") is " +
                      std::to_string(frame.pixels[std::size_t(i)]) + ", expected " +
                      std::to_string(expected.pixels[std::size_t(i)]) + ";";
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ:" << report;
}

std::string case_name(std::size_t index, const std::string& what) {
    std::string name = what;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    // The index keeps names distinct when two descriptions become equal after the replacement.
    return std::to_string(index) + "_" + name;
}
