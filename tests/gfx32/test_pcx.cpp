// Loading PCX pictures: the palette trailer, the run-length stream and the files that hold no
// whole picture.
#include "gfx32/velmor.h"
#include "guarded_surface.h"
#include "pc/runtime/runtime32.h"
#include "pc/hw/vga.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/scratch_folder.h"
#include "tools/noisy_pcx.h"
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

constexpr byte earlier = 0xEE; // what the surface held before a load
constexpr byte marker = 12;

std::vector<byte> sample_file_palette() {
    std::vector<byte> p(768);
    for (int i = 0; i < 768; ++i) p[i] = byte(i * 5 + 3);
    return p;
}

// A file of the published layout: a header (never read, so filled with noise that would show
// if it were decoded), the stream, the marker if given, and the palette.
std::vector<byte> pcx_file(const std::vector<byte>& stream,
                           std::optional<byte> trailer_marker = marker,
                           const std::vector<byte>& file_palette = sample_file_palette()) {
    std::vector<byte> file(128, 0xC1);
    file.insert(file.end(), stream.begin(), stream.end());
    if (trailer_marker) file.push_back(*trailer_marker);
    file.insert(file.end(), file_palette.begin(), file_palette.end());
    return file;
}

class pcx_files : public protected_mode_test {
protected:
    scratch_folder dir;
    current_folder here{dir.path()};
};

TEST_F(pcx_files, palette_bytes_become_6_bit_values_and_the_dac_is_left_alone) {
    std::vector<byte> file_palette(768);
    for (int i = 0; i < 768; ++i) file_palette[i] = byte(i);
    file_palette[0] = 0;
    file_palette[1] = 3;
    file_palette[2] = 4;
    file_palette[3] = 255;
    dir.write("PAL.PCX", pcx_file({0xFF, 1}, marker, file_palette));
    std::vector<byte> dac_before(vga_dac(), vga_dac() + 768);
    guarded_surface s(earlier);
    paltype p{};
    EXPECT_EQ(loadPCX("PAL.PCX", p, s.pixels()), 0);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 1);
    EXPECT_EQ(p[3], 63);
    for (int i = 4; i < 768; ++i) ASSERT_EQ(p[i], byte(i) >> 2) << "byte " << i;
    EXPECT_EQ(std::vector<byte>(vga_dac(), vga_dac() + 768), dac_before);
}

struct decode_case {
    std::string name;
    std::vector<byte> stream;
    std::optional<byte> trailer_marker;
    std::vector<byte> pixels; // the surface's first pixels; the rest keeps what it held
};
void PrintTo(const decode_case& c, std::ostream* os) { *os << c.name; }

class pcx_streams : public pcx_files, public ::testing::WithParamInterface<decode_case> {};

TEST_P(pcx_streams, decode_into_the_first_pixels_and_leave_the_rest) {
    const decode_case& c = GetParam();
    dir.write("STREAM.PCX", pcx_file(c.stream, c.trailer_marker));
    guarded_surface s(earlier);
    paltype p;
    EXPECT_EQ(loadPCX("STREAM.PCX", p, s.pixels()), 0);
    std::vector<byte> expected(64000, earlier);
    std::copy(c.pixels.begin(), c.pixels.end(), expected.begin());
    EXPECT_EQ(s.contents(), expected);
    EXPECT_TRUE(s.guards_intact());
}

std::vector<byte> longest_run_then_marker() {
    std::vector<byte> pixels(63, 0xD0);
    pixels.push_back(marker);
    return pixels;
}

// A short stream runs on into the marker byte, which is part of the block read; the trailer's
// palette is never decoded.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    short_streams, pcx_streams,
    ::testing::Values(decode_case{"single_bytes_and_a_run_of_one", {5, 193, 200, 191}, marker,
                                  {5, 200, 191, marker}},
                      decode_case{"run_of_two", {194, 7}, marker, {7, 7, marker}},
                      decode_case{"empty_run_uses_up_its_colour", {192, 9, 4}, marker,
                                  {4, marker}},
                      decode_case{"longest_run", {0xFF, 0xD0}, marker, longest_run_then_marker()},
                      // A run code whose colour byte is not there writes nothing.
                      decode_case{"run_code_at_the_very_end", {1, 2}, byte(0xC3), {1, 2}},
                      // A file of exactly 896 bytes: an empty stream, no marker.
                      decode_case{"empty_stream", {}, std::nullopt, {}}),
    [](const auto& info) { return info.param.name; });
// clang-format on

// Runs of 63 with colours that change from run to run, up to `pixels`; a last shorter run
// makes up the rest.
std::vector<byte> runs_up_to(int pixels, std::vector<byte>& decoded) {
    std::vector<byte> stream;
    for (int k = 0; pixels > 0; ++k) {
        int count = std::min(pixels, 63);
        byte colour = byte(k * 29 + 200);
        stream.push_back(byte(0xC0 | count));
        stream.push_back(colour);
        decoded.insert(decoded.end(), std::size_t(count), colour);
        pixels -= count;
    }
    return stream;
}

TEST_F(pcx_files, a_stream_reaching_64000_at_a_runs_end_stops_there) {
    std::vector<byte> decoded;
    std::vector<byte> stream = runs_up_to(64000, decoded);
    ASSERT_EQ(decoded.size(), 64000u);
    // What follows is ignored, the marker included.
    for (byte b : {0xC5, 0x77, 0x33, 0x01}) stream.push_back(b);
    dir.write("EXACT.PCX", pcx_file(stream));
    guarded_surface s(earlier);
    paltype p;
    EXPECT_EQ(loadPCX("EXACT.PCX", p, s.pixels()), 0);
    EXPECT_EQ(s.contents(), decoded);
    EXPECT_TRUE(s.guards_intact());
}

TEST_F(pcx_files, runs_past_pixel_64000_are_cut_there) {
    std::vector<byte> decoded;
    std::vector<byte> stream = runs_up_to(63990, decoded);
    stream.push_back(0xFF); // 63 more, of which 10 fit
    stream.push_back(0x42);
    decoded.insert(decoded.end(), 10, 0x42);
    stream.push_back(0xFF);
    stream.push_back(0x43);
    dir.write("CUT.PCX", pcx_file(stream));
    guarded_surface s(earlier);
    paltype p;
    EXPECT_EQ(loadPCX("CUT.PCX", p, s.pixels()), 0);
    EXPECT_EQ(s.contents(), decoded);
    EXPECT_TRUE(s.guards_intact());
}

// A file without a whole picture: 255, surface untouched, and the file closed again (twenty
// tries outlast DOS's fifteen handles, after which a good file must still load).
struct refusal_case {
    std::string name;
    std::optional<std::vector<byte>> file; // none: no such file
    bool heap_fails;
    bool palette_loaded;
};
void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

class pcx_refusals : public pcx_files, public ::testing::WithParamInterface<refusal_case> {};

TEST_P(pcx_refusals, return_255_and_leave_the_surface) {
    const refusal_case& c = GetParam();
    if (c.file) dir.write("BAD.PCX", *c.file);
    dir.write("GOOD.PCX", pcx_file({0xC3, 0x21}));
    guarded_surface s(earlier);
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (c.heap_fails) heap_fail_after(0);
        paltype p;
        for (int i = 0; i < 768; ++i) p[i] = byte(i ^ 0x55);
        ASSERT_EQ(loadPCX("BAD.PCX", p, s.pixels()), 255) << "attempt " << attempt;
        for (int i = 0; i < 768; ++i) {
            byte expected = c.palette_loaded ? byte(sample_file_palette()[i] >> 2) : byte(i ^ 0x55);
            ASSERT_EQ(p[i], expected) << "palette byte " << i;
        }
    }
    EXPECT_EQ(s.contents(), std::vector<byte>(64000, earlier));
    EXPECT_TRUE(s.guards_intact());
    heap_fail_after(-1);
    paltype p;
    EXPECT_EQ(loadPCX("GOOD.PCX", p, s.pixels()), 0);
    EXPECT_EQ(s.at(2, 0), 0x21);
}

std::vector<byte> bytes_of_size(std::size_t n) { return std::vector<byte>(n, 0xC7); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    cases, pcx_refusals,
    ::testing::Values(refusal_case{"missing_file", std::nullopt, false, false},
                      refusal_case{"empty_file", bytes_of_size(0), false, false},
                      refusal_case{"shorter_than_a_palette", bytes_of_size(767), false, false},
                      refusal_case{"just_a_palette", bytes_of_size(768), false, false},
                      refusal_case{"one_short_of_header_and_palette", bytes_of_size(895), false,
                                   false},
                      refusal_case{"no_memory_for_the_stream", pcx_file({1, 2, 3}), true, true}),
    [](const auto& info) { return info.param.name; });
// clang-format on

// The pixel block goes back to the heap after each load: a heap with room for one block at a
// time serves load after load.
using pcx_heap = protected_mode_test;

TEST_F(pcx_heap, each_load_gives_its_block_back) {
    power_on({.mode = cpu_mode::protected_mode, .dpmi_memory_bytes = 150000});
    scratch_folder dir;
    current_folder here{dir.path()};
    std::vector<byte> stream(100000, 0x05);
    dir.write("BIG.PCX", pcx_file(stream));
    guarded_surface s(earlier);
    for (int load = 0; load < 3; ++load) {
        paltype p;
        ASSERT_EQ(loadPCX("BIG.PCX", p, s.pixels()), 0) << "load " << load;
    }
    EXPECT_EQ(s.contents(), std::vector<byte>(64000, 0x05));
}

std::vector<byte> read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The RGB triples ImageMagick reads from the picture, one per pixel.
std::vector<byte> imagemagick_rgb(const std::string& path) {
    std::string command = std::string(IMAGEMAGICK_CONVERT) + " '" + path + "' -depth 8 rgb:-";
    std::vector<byte> rgb;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        int c;
        while ((c = std::fgetc(pipe)) != EOF) rgb.push_back(byte(c));
        pclose(pipe);
    }
    return rgb;
}

TEST_F(pcx_files, the_shipped_sprite_loads_as_imagemagick_reads_it) {
#ifndef VGAKIT_HAVE_SPRITE_ASSET
    GTEST_SKIP() << "assets/sprite.pcx was missing when the build was configured";
#else
    const std::string asset = std::string(VGAKIT_SOURCE_DIR) + "/assets/sprite.pcx";
    std::vector<byte> file = read_file(asset);
    ASSERT_GE(file.size(), 896u);
    dir.write("SPRITE.PCX", file);
    std::vector<byte> rgb = imagemagick_rgb(asset);
    ASSERT_EQ(rgb.size(), 3u * 64000)
        << "ImageMagick (" << IMAGEMAGICK_CONVERT << ") did not read a 320x200 picture";
    const byte* file_palette = file.data() + file.size() - 768;

    guarded_surface s(earlier);
    paltype p;
    ASSERT_EQ(loadPCX("SPRITE.PCX", p, s.pixels()), 0);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(p[i], file_palette[i] >> 2) << "palette byte " << i;
    for (int i = 0; i < 64000; ++i) {
        const byte* entry = file_palette + 3 * s.pixels()[i];
        ASSERT_TRUE(entry[0] == rgb[3 * i] && entry[1] == rgb[3 * i + 1] &&
                    entry[2] == rgb[3 * i + 2])
            << "pixel (" << i % 320 << ", " << i / 320 << ") has index " << int(s.pixels()[i]);
    }
    EXPECT_TRUE(s.guards_intact());
#endif
}

// The benchmarks' noisy picture: literal bytes, C0h-and-above colours as runs of one, short runs
// cut at row ends. loadPCX and ImageMagick must both read back the pixels it encoded.
TEST_F(pcx_files, the_noisy_picture_loads_as_it_was_encoded) {
    noisy_picture noisy = make_noisy_pcx(7);
    ASSERT_GE(noisy.file.size(), 60000u);
    dir.write("NOISY.PCX", noisy.file);
    guarded_surface s(earlier);
    paltype p;
    ASSERT_EQ(loadPCX("NOISY.PCX", p, s.pixels()), 0);
    EXPECT_TRUE(std::equal(noisy.pixels.begin(), noisy.pixels.end(), s.pixels()));
    EXPECT_TRUE(s.guards_intact());

    std::vector<byte> rgb = imagemagick_rgb("NOISY.PCX"); // the scratch folder is current
    ASSERT_EQ(rgb.size(), 3u * 64000);
    const byte* file_palette = noisy.file.data() + noisy.file.size() - 768;
    for (int i = 0; i < 64000; ++i) {
        const byte* entry = file_palette + 3 * noisy.pixels[i];
        ASSERT_TRUE(entry[0] == rgb[3 * i] && entry[1] == rgb[3 * i + 1] &&
                    entry[2] == rgb[3 * i + 2])
            << "pixel " << i;
    }
}

} // namespace
