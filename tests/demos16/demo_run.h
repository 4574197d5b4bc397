// What the tests of the two real-mode demos share: the picture they cut the sprite from, key
// scripts built from held keys, a run of a shipped demo headless, and a surface model that
// places pixels by the real-mode pixel address rule.
#pragma once
#include "tests/support/test_support.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>

// sprite.pcx as an independent decoder (the 32-bit library's loader) reads it: indices and
// the 6-bit palette.
struct picture {
    std::vector<std::uint8_t> pixels; // 64000
    std::vector<std::uint8_t> dac;    // 768
    std::uint8_t at(int x, int y) const { return pixels[std::size_t(x + 320 * y)]; }
};
const picture& sprite_picture();

// A key held from a press scripted at frame `from` for `passes` frame loop passes: the press
// is delivered at retrace `from`, so passes from + 1 to from + passes see it down, and frame
// from + passes is the first to show all of its moves.
struct hold {
    std::string key;
    unsigned from;
    unsigned passes;
};
std::string key_script(const std::vector<hold>& holds);

// A gtest name for the index-th case of a table, from its description: "3_Right_for_10_frames".
std::string case_name(std::size_t index, const std::string& what);

struct demo_run {
    run_result result;
    std::string capture_dir;
};
// Runs the demo headless in `work` (a sprite_dir) with the holds and Escape pressed at frame
// `esc_frame`, capturing every frame.
demo_run run_demo(const std::string& executable, const scratch_folder& work,
                  const std::vector<hold>& holds, unsigned esc_frame);

// A 320x200 surface; plot writes where put_pixel would: offset (x + 320y) mod 65536, and
// nothing at an offset of 64000 or more.
struct surface {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(64000, 0);
    void plot(int x, int y, std::uint8_t color);
};

// Compares a captured frame with the model, naming the first few pixels that differ.
::testing::AssertionResult frame_matches(const captured_frame& frame, const surface& expected);
