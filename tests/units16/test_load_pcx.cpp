// load_pcx on the emulated PC: files written to a fresh folder that is the DOS current directory,
// the picture decoded into the frame buffer, whose 1536 bytes past the 64000 shown are watched.
#include "gfx32/velmor.h"
#include "pc/hw/code_registry.h"
#include "pc/hw/cpu.h"
#include "pc/dos/dos.h"
#include "pc/hw/io_bus.h"
#include "pc/runtime/runtime16.h"
#include "pc/hw/vga.h"
#include "tests/units16/real_mode.h"
#include "tests/support/test_support.h"
#include "gfx32/vgahw.h"
#include "units16/vga16.h"
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using bytes = std::vector<byte>;

constexpr byte untouched = 0xEE; // what the frame buffer holds before a load
constexpr byte past_end = 0x5A;  // the video memory after the 64000 shown bytes

// A file of the 256-colour layout: a 128-byte header (which the loader does not read), the
// stream, the marker byte and the palette.
bytes pcx_file(const bytes& stream, const bytes& palette, byte marker = 0x0C) {
    bytes file(128 + stream.size() + 1 + palette.size(), 0);
    const byte header_start[] = {0x0A, 0x05, 0x01, 0x08, 0, 0, 0, 0, 0x3F, 0x01, 0xC7, 0x00};
    std::copy(std::begin(header_start), std::end(header_start), file.begin());
    auto at = std::copy(stream.begin(), stream.end(), file.begin() + 128);
    *at++ = marker;
    std::copy(palette.begin(), palette.end(), at);
    return file;
}

// A palette in which every component tells its position, with FFh, 04h, 03h for entry 0.
bytes test_palette() {
    bytes palette(768);
    for (int i = 0; i < 768; ++i) palette[i] = byte(i * 37 + 11);
    palette[0] = 0xFF;
    palette[1] = 0x04;
    palette[2] = 0x03;
    return palette;
}

// Every DOS call the loader makes, with the register image before and after; and a failure it
// can be made to meet: the nth call of a function comes back with carry set and an error code.
struct dos_call {
    regs before, after;
};
struct {
    std::vector<dos_call> calls;
    byte fail_function = 0;
    int fail_countdown = 0;
    word fail_code = 0;
} dos_spy;

void spy_on_dos() {
    regs& r = service_regs();
    regs before = r;
    if (high_byte(r.ax) == dos_spy.fail_function && --dos_spy.fail_countdown == 0) {
        r.ax = dos_spy.fail_code;
        r.flags |= carry_flag;
    } else {
        call_interrupt_routine(dos_entry);
    }
    dos_spy.calls.push_back({before, r});
}

std::vector<dos_call> calls_of(byte function) {
    std::vector<dos_call> found;
    for (const dos_call& c : dos_spy.calls)
        if (high_byte(c.before.ax) == function) found.push_back(c);
    return found;
}

class load_pcx_test : public real_mode_test {
protected:
    scratch_folder folder;
    std::string previous_directory;

    void SetUp() override {
        real_mode_test::SetUp();
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        previous_directory = here;
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
        dos_spy = {};
        place_code(spy_address, spy_on_dos);
        set_vector(0x21, spy_address);
        enter_graphics_mode();
        std::fill(vga_memory(), vga_memory() + 64000, untouched);
        std::fill(vga_memory() + 64000, vga_memory() + 0x10000, past_end);
        dac_before.assign(vga_dac(), vga_dac() + 768);
    }
    void TearDown() override {
        EXPECT_EQ(chdir(previous_directory.c_str()), 0);
        real_mode_test::TearDown();
    }

    void write_file(const std::string& name, const bytes& content) {
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
    }
    // The file loaded at (x, y) into the frame buffer; the heap must get every block back.
    void load(const bytes& content, std::int16_t x = 0, std::int16_t y = 0) {
        write_file("pic.pcx", content);
        dword free_before = heap_free_bytes();
        load_pcx("pic.pcx", x, y, video_segment);
        EXPECT_EQ(heap_free_bytes(), free_before) << "a block was not given back";
    }
    void expect_nothing_past_the_surface() {
        EXPECT_TRUE(std::all_of(vga_memory() + 64000, vga_memory() + 0x10000,
                                [](byte b) { return b == past_end; }));
    }
    void expect_dac_unchanged() { EXPECT_EQ(bytes(vga_dac(), vga_dac() + 768), dac_before); }
    void expect_dac_holds(const bytes& palette) {
        for (int i = 0; i < 768; ++i) ASSERT_EQ(vga_dac()[i], palette[i] >> 2) << "component " << i;
    }

    static constexpr far_ptr spy_address = {0x0000, 0x9F00};
    bytes dac_before;
};

struct code_case {
    const char* name;
    bytes stream;
    bytes pixels;
};

class pcx_codes_test : public load_pcx_test, public ::testing::WithParamInterface<code_case> {};

// The stream's pixels from offset 0 on, and the rest of the surface as it was.
TEST_P(pcx_codes_test, decode_to_these_pixels) {
    const code_case& c = GetParam();
    load(pcx_file(c.stream, test_palette()));
    bytes surface(vga_memory(), vga_memory() + 64000);
    bytes expected(64000, untouched);
    std::copy(c.pixels.begin(), c.pixels.end(), expected.begin());
    EXPECT_EQ(surface, expected);
    expect_nothing_past_the_surface();
}

bytes repeated(std::size_t count, byte value) { return bytes(count, value); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    cases, pcx_codes_test,
    ::testing::Values(code_case{"single_05h", {0x05}, {0x05}},
                      code_case{"C0h_is_one_pixel", {0xC0}, {0xC0}},
                      code_case{"run_of_one_C0h", {0xC1, 0xC0}, {0xC0}},
                      code_case{"run_of_three_zeros", {0xC3, 0x00}, {0, 0, 0}},
                      code_case{"run_of_63", {0xFF, 0x07}, repeated(63, 0x07)},
                      code_case{"mixed", {0x05, 0xC0, 0xC2, 0xC1, 0xBF}, {0x05, 0xC0, 0xC1, 0xC1, 0xBF}},
                      // A run code as the last stream byte takes the marker as its value.
                      code_case{"run_code_before_the_marker", {0x01, 0xC2}, {0x01, 0x0C, 0x0C}},
                      code_case{"empty_stream", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(load_pcx_test, picture_starts_at_x_and_runs_on_into_the_next_row) {
    bytes stream;
    for (int n = 0; n < 300; ++n) stream.push_back(byte(n % 0xC1));
    load(pcx_file(stream, test_palette()), 100, 0);
    EXPECT_EQ(get_pixel(319, 0, video_segment), 219 % 0xC1);
    EXPECT_EQ(get_pixel(0, 1, video_segment), 220 % 0xC1);
    for (int n = 0; n < 300; ++n) ASSERT_EQ(vga_memory()[100 + n], n % 0xC1) << "pixel " << n;
    EXPECT_EQ(vga_memory()[99], untouched);
    EXPECT_EQ(vga_memory()[400], untouched);
}

TEST_F(load_pcx_test, palette_goes_to_the_dac_in_six_bits_with_one_bios_call) {
    port_trace_start();
    load(pcx_file({0x05}, test_palette()));
    auto trace = port_trace_stop();
    EXPECT_EQ(vga_dac()[0], 63);
    EXPECT_EQ(vga_dac()[1], 1);
    EXPECT_EQ(vga_dac()[2], 0);
    expect_dac_holds(test_palette());
    // One block load from entry 0: one index write and 768 data writes.
    auto index_writes = std::count_if(trace.begin(), trace.end(), [](port_access a) {
        return a.write && a.port == dac_write_index_port;
    });
    auto data_writes = std::count_if(trace.begin(), trace.end(), [](port_access a) {
        return a.write && a.port == dac_data_port;
    });
    EXPECT_EQ(index_writes, 1);
    EXPECT_EQ(data_writes, 768);
}

// One read request of 65000 bytes per block, into the block after its count word.
TEST_F(load_pcx_test, file_steps_are_open_read_write_and_whole_block_reads) {
    bytes file = pcx_file(repeated(70000, 0x01), test_palette());
    load(file);
    auto opens = calls_of(0x3D);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(low_byte(opens[0].before.ax), 2) << "access mode: read and write";
    auto reads = calls_of(0x3F);
    ASSERT_EQ(reads.size(), 2u);
    for (const dos_call& r : reads) EXPECT_EQ(r.before.cx, 65000);
    EXPECT_EQ(reads[0].after.ax, 65000);
    EXPECT_EQ(reads[1].after.ax, file.size() - 65000);
    EXPECT_EQ(calls_of(0x3E).size(), 1u);
    EXPECT_EQ(high_byte(dos_spy.calls.back().before.ax), 0x3E) << "the close comes last";
}

struct size_case {
    std::size_t size;
    std::size_t blocks;
};

class pcx_block_test : public load_pcx_test, public ::testing::WithParamInterface<size_case> {};

// The stream fills the surface from (0, 0) on; the palette is the file's last 768 bytes
// wherever the block boundary falls. Past 65536 pixels the address wraps to the top again.
TEST_P(pcx_block_test, file_is_held_in_blocks_of_65000) {
    auto [size, blocks] = GetParam();
    bytes stream(size - 897);
    for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = byte(i % 0xC1);
    load(pcx_file(stream, test_palette()));
    EXPECT_EQ(calls_of(0x3F).size(), blocks);
    expect_dac_holds(test_palette());
    bytes expected(0x10000, untouched);
    for (std::size_t n = 0; n < stream.size(); ++n) expected[n % 0x10000] = stream[n];
    expected.resize(64000);
    EXPECT_EQ(bytes(vga_memory(), vga_memory() + 64000), expected);
    expect_nothing_past_the_surface();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(cases, pcx_block_test,
                         ::testing::Values(size_case{65000, 1}, size_case{65001, 2},
                                           size_case{65000 + 767, 2}, size_case{130001, 3}));
// clang-format on

// The run code at data[64999] of the first block, its value at data[0] of the second. The load
// point is chosen so that the pixel after 64871 single pixels lands at offset 1000.
TEST_F(load_pcx_test, run_code_and_value_in_two_blocks) {
    bytes stream(66000 - 897, 0x05);
    stream[64999 - 128] = 0xC3;
    stream[65000 - 128] = 0x42;
    stream[65001 - 128] = 0x06;
    bytes file = pcx_file(stream, test_palette());
    ASSERT_EQ(file.size(), 66000u);
    constexpr int singles = 64999 - 128;
    load(file, std::int16_t(1000 - singles + 65536), 0);
    EXPECT_EQ(vga_memory()[999], 0x05);
    EXPECT_EQ(vga_memory()[1000], 0x42);
    EXPECT_EQ(vga_memory()[1001], 0x42);
    EXPECT_EQ(vga_memory()[1002], 0x42);
    EXPECT_EQ(vga_memory()[1003], 0x06);
    expect_nothing_past_the_surface();
}

struct short_case {
    std::size_t size;
    bool palette_loaded;
    std::size_t pixels;
};

class short_file_test : public load_pcx_test, public ::testing::WithParamInterface<short_case> {};

// Too short for a header and a trailer: the palette only if the file has 768 bytes, no pixel
// unless a stream byte lies before the marker.
TEST_P(short_file_test, reads_only_what_the_file_holds) {
    auto [size, palette_loaded, pixels] = GetParam();
    load(bytes(size, 0x44));
    if (palette_loaded) expect_dac_holds(bytes(768, 0x44));
    else expect_dac_unchanged();
    bytes expected(64000, untouched);
    std::fill(expected.begin(), expected.begin() + long(pixels), 0x44);
    EXPECT_EQ(bytes(vga_memory(), vga_memory() + 64000), expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(cases, short_file_test,
                         ::testing::Values(short_case{0, false, 0}, short_case{1, false, 0},
                                           short_case{767, false, 0}, short_case{768, true, 0},
                                           short_case{896, true, 0}, short_case{897, true, 0},
                                           short_case{898, true, 1}));
// clang-format on

struct failure_case {
    const char* name;
    byte function;
    int occurrence;
    word code;
};

class failing_step_test : public load_pcx_test,
                          public ::testing::WithParamInterface<failure_case> {};

// Each file step is checked: its DOS error code stops the program, before any palette or pixel.
TEST_P(failing_step_test, stops_with_the_dos_error_code) {
    const failure_case& c = GetParam();
    write_file("pic.pcx", pcx_file(repeated(70000, 0x01), test_palette()));
    dos_spy.fail_function = c.function;
    dos_spy.fail_countdown = c.occurrence;
    dos_spy.fail_code = c.code;
    EXPECT_EQ(stop_status([] { load_pcx("pic.pcx", 0, 0, video_segment); }), c.code);
    EXPECT_EQ(high_byte(dos_spy.calls.back().before.ax), c.function) << "nothing after the failure";
    expect_dac_unchanged();
    EXPECT_EQ(vga_memory()[0], untouched);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    cases, failing_step_test,
    ::testing::Values(failure_case{"open", 0x3D, 1, 4}, failure_case{"first_read", 0x3F, 1, 5},
                      failure_case{"second_read", 0x3F, 2, 6},
                      failure_case{"first_seek", 0x42, 1, 6}, failure_case{"second_seek", 0x42, 2, 6},
                      failure_case{"end_of_file_test", 0x42, 3, 6},
                      failure_case{"second_end_of_file_test", 0x42, 4, 6},
                      failure_case{"close", 0x3E, 1, 6}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(load_pcx_test, a_missing_file_stops_with_error_2) {
    testing::internal::CaptureStdout();
    int status = stop_status([] { load_pcx("missing.pcx", 0, 0, video_segment); });
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 2);
    EXPECT_EQ(out.rfind("Runtime error 002 at ", 0), 0u) << out;
    EXPECT_EQ(vga_mode(), graphics_mode_320x200);
    expect_dac_unchanged();
}

// Opened for reading and writing, a file without write permission is refused, even for root.
TEST_F(load_pcx_test, a_read_only_file_stops_with_error_5) {
    write_file("pic.pcx", pcx_file({0x05}, test_palette()));
    ASSERT_EQ(chmod("pic.pcx", 0444), 0);
    EXPECT_EQ(stop_status([] { load_pcx("pic.pcx", 0, 0, video_segment); }), 5);
    EXPECT_EQ(vga_mode(), graphics_mode_320x200);
    expect_dac_unchanged();
    EXPECT_EQ(vga_memory()[0], untouched);
}

TEST_F(load_pcx_test, a_name_of_255_characters_reaches_dos_whole) {
    std::string name = std::string(251, 'n') + ".pcx";
    write_file(name, pcx_file({0x05}, test_palette()));
    load_pcx(name.c_str(), 0, 0, video_segment);
    EXPECT_EQ(vga_memory()[0], 0x05);
}

// The heap holds the virtual screen and the loader's small work area, but no file block.
TEST_F(load_pcx_test, a_heap_too_small_for_a_block_stops_with_203) {
    machine_settings small;
    small.conventional_kb = 130;
    power_on(small);
    write_file("pic.pcx", pcx_file({0x05}, test_palette()));
    open_virtual_screen();
    ASSERT_LT(heap_free_bytes(), 65006u);
    EXPECT_EQ(stop_status([] { load_pcx("pic.pcx", 0, 0, virtual_seg); }), 203);
}

bytes read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

// The kit's picture as load_pcx lays it out: its own palette in the DAC, and each pixel's colour
// (through the file's 8-bit palette) what an independent decoder makes of the file.
TEST_F(load_pcx_test, sprite_matches_an_independent_decoder) {
#ifndef VGAKIT_IMAGEMAGICK_CONVERT
    GTEST_SKIP() << "ImageMagick is not installed";
#else
    std::string asset = source_dir() + "/assets/sprite.pcx";
    bytes file = read_whole(asset);
    ASSERT_GT(file.size(), 897u);
    bytes palette(file.end() - 768, file.end());
    write_file("sprite.pcx", file);
    load_pcx("sprite.pcx", 0, 0, video_segment);
    expect_dac_holds(palette);

    std::string command = std::string(VGAKIT_IMAGEMAGICK_CONVERT) + " '" + asset +
                          "' -depth 8 rgb:-";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    bytes rgb(64000 * 3 + 1);
    std::size_t got = fread(rgb.data(), 1, rgb.size(), pipe);
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_EQ(got, 64000u * 3) << "not a 320x200 picture";
    for (int n = 0; n < 64000; ++n) {
        byte index = vga_memory()[n];
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(palette[3 * index + k], rgb[3 * n + k])
                << "pixel " << n << " component " << k;
    }
#endif
}

// The same picture through the 32-bit library's loader gives the same indices and palette.
TEST_F(load_pcx_test, sprite_matches_the_32_bit_loader) {
    write_file("sprite.pcx", read_whole(source_dir() + "/assets/sprite.pcx"));
    load_pcx("sprite.pcx", 0, 0, video_segment);
    bytes pixels(vga_memory(), vga_memory() + 64000);
    bytes dac(vga_dac(), vga_dac() + 768);

    power_on(machine_settings{.mode = cpu_mode::protected_mode});
    bytes surface(64000, untouched);
    paltype palette{};
    ASSERT_EQ(loadPCX("sprite.pcx", palette, surface.data()), 0);
    EXPECT_EQ(pixels, surface);
    EXPECT_EQ(dac, bytes(palette, palette + 768));
}

} // namespace
