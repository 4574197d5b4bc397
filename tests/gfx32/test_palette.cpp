// DAC access through its ports, raw palette files and the fades.
#include "gfx32/velmor.h"
#include "pc/hw/io_bus.h"
#include "pc/hw/vga.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/scratch_folder.h"
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace {

using palette = protected_mode_test;

// Both helpers build an expected trace entry; the last field is true for a write and false for a
// read, where the value is what the port returned.
port_access out(word port, byte value) { return {port, value, true}; }
port_access in(word port, byte value) { return {port, value, false}; }

// Values above 63 too: the writing routines pass bytes on unmasked.
std::vector<byte> sample_palette() {
    std::vector<byte> p(768);
    // The sum wraps at 256, and many bytes exceed the DAC's six bits: byte 2 is 74, which the DAC
    // holds as 74 & 63 = 10.
    for (int i = 0; i < 768; ++i) p[i] = byte(i * 37 + i / 3);
    return p;
}

TEST_F(palette, setpal_writes_index_0_once_then_streams_the_768_bytes) {
    std::vector<byte> p = sample_palette();
    port_trace_start();
    setpal(p.data());
    // One index write is enough because the DAC moves on to the next entry by itself after every
    // third data write.
    std::vector<port_access> expected{out(0x3C8, 0)};
    for (byte v : p) expected.push_back(out(0x3C9, v));
    EXPECT_EQ(port_trace_stop(), expected);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(vga_dac()[i], p[i] & 0x3F) << "byte " << i;
}

TEST_F(palette, setpal_with_one_entry_changed_alters_only_that_entry) {
    std::vector<byte> p = sample_palette();
    setpal(p.data());
    std::vector<byte> before(vga_dac(), vga_dac() + 768);
    // Red and blue of entry 77 change while its green stays. Both masks flip bits below bit 6
    // only, so the change survives the DAC's masking and must show.
    p[3 * 77] ^= 0x21;
    p[3 * 77 + 2] ^= 0x05;
    setpal(p.data());
    for (int i = 0; i < 768; ++i) {
        byte expected = (i == 3 * 77 || i == 3 * 77 + 2) ? byte(p[i] & 0x3F) : before[i];
        ASSERT_EQ(vga_dac()[i], expected) << "byte " << i;
    }
}

TEST_F(palette, getpal_sets_the_read_index_for_every_entry_and_reads_three_values) {
    std::vector<byte> p = sample_palette();
    setpal(p.data());
    paltype read{};
    port_trace_start();
    getpal(read);
    std::vector<port_access> expected;
    for (int n = 0; n < 256; ++n) {
        // The read index is expected afresh for each entry, so the whole trace is 256 groups of
        // one write and three reads, 1024 accesses.
        expected.push_back(out(0x3C7, byte(n)));
        for (int c = 0; c < 3; ++c) expected.push_back(in(0x3C9, byte(p[3 * n + c] & 0x3F)));
    }
    EXPECT_EQ(port_trace_stop(), expected);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(read[i], p[i] & 0x3F) << "byte " << i;
}

struct colour_case {
    byte entry, r, g, b;
};

class palette_entries : public protected_mode_test,
                        public ::testing::WithParamInterface<colour_case> {};

TEST_P(palette_entries, pal_writes_unmasked_and_getcol_reads_the_low_6_bits) {
    colour_case c = GetParam();
    port_trace_start();
    pal(c.entry, c.r, c.g, c.b);
    // 0xAA lies above 63, so a component that getcol failed to store could not pass for a value
    // read from the DAC.
    byte r = 0xAA, g = 0xAA, b = 0xAA;
    getcol(c.entry, r, g, b);
    // One trace covers both calls: four writes by pal, then the index write and three reads by
    // getcol. For entry 200, 64, 0x80 and 0xFF go out whole and come back as 0, 0 and 63.
    EXPECT_EQ(port_trace_stop(),
              (std::vector<port_access>{out(0x3C8, c.entry), out(0x3C9, c.r), out(0x3C9, c.g),
                                        out(0x3C9, c.b), out(0x3C7, c.entry), in(0x3C9, c.r & 0x3F),
                                        in(0x3C9, c.g & 0x3F), in(0x3C9, c.b & 0x3F)}));
    EXPECT_EQ(r, c.r & 0x3F);
    EXPECT_EQ(g, c.g & 0x3F);
    EXPECT_EQ(b, c.b & 0x3F);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(entries, palette_entries,
                         ::testing::Values(colour_case{0, 0, 0, 0}, colour_case{1, 63, 62, 61},
                                           colour_case{200, 64, 0x80, 0xFF},
                                           colour_case{255, 0x7F, 0x41, 0xC0}));
// clang-format on

// The palettes one fade loaded, pass by pass, read off the port trace. Each pass must be one
// retrace wait (status reads: any with bit 3 set while a retrace finishes, then some with it
// clear, then exactly one with it set) followed by one full setpal.
std::vector<std::vector<byte>> fade_loads(const std::vector<port_access>& trace) {
    std::vector<std::vector<byte>> loads;
    std::size_t i = 0;
    while (i < trace.size()) {
        std::string reads;
        // The status reads become a string, 's' for bit 3 set and 'c' for clear, so the shape of a
        // wait can be checked with string searches.
        for (; i < trace.size() && trace[i].port == 0x3DA && !trace[i].write; ++i)
            reads += (trace[i].value & 0x08) ? 's' : 'c';
        std::size_t first_clear = reads.find('c');
        // "ccs" and "sscs" pass; "ss" has no clear read and "css" reads on after the retrace
        // began. The test against npos comes first because back() needs a string that is not
        // empty.
        bool one_wait = first_clear != std::string::npos && reads.back() == 's' &&
                        reads.find_first_not_of('s') == first_clear &&
                        reads.find('s', first_clear) == reads.size() - 1;
        EXPECT_TRUE(one_wait) << "status reads before load " << loads.size() << ": " << reads;
        // A load is 769 accesses, the index write and 768 data bytes. The length is tested first,
        // so trace[i] is not read past the end when the trace stops after a wait.
        if (i + 769 > trace.size() || !(trace[i] == out(0x3C8, 0))) {
            ADD_FAILURE() << "no full setpal at trace position " << i;
            return loads;
        }
        std::vector<byte> load;
        for (std::size_t k = i + 1; k < i + 769; ++k) {
            EXPECT_TRUE(trace[k].port == 0x3C9 && trace[k].write) << "at trace position " << k;
            load.push_back(trace[k].value);
        }
        loads.push_back(load);
        // Steps over the whole load, so the next round starts at the status reads of the following
        // pass.
        i += 769;
    }
    return loads;
}

// The value after a number of one-unit steps, stopping at the target: from 10 to 4 it is 7 after
// three passes and 4 after six or more.
byte stepped(byte from, byte to, int passes) {
    int distance = std::min(std::abs(int(to) - int(from)), passes);
    return byte(to > from ? from + distance : from - distance);
}

// The expected passes are the largest distance any byte travels plus one: 63 units take 64 passes,
// and a fade with nothing to change takes 1.
struct fade_case {
    std::string name;
    bool fading_in;
    byte r, g, b;
    std::function<byte(int)> palette_byte; // p1's byte i
    std::size_t passes;
};
// GoogleTest finds this by its name and signature and prints the case's name in failure messages
// instead of the object's raw bytes.
void PrintTo(const fade_case& c, std::ostream* os) { *os << c.name; }

class fades : public protected_mode_test, public ::testing::WithParamInterface<fade_case> {};

TEST_P(fades, step_one_unit_per_retrace_and_load_once_per_pass) {
    const fade_case& c = GetParam();
    paltype p1;
    for (int i = 0; i < 768; ++i) p1[i] = c.palette_byte(i);
    paltype p1_before;
    std::memcpy(p1_before, p1, 768);
    // Palette bytes run red, green, blue, so i % 3 picks the component of the uniform colour that
    // belongs to byte i.
    byte uniform[3] = {c.r, c.g, c.b};
    port_trace_start();
    if (c.fading_in) fade_in(c.r, c.g, c.b, p1);
    else fade_out(c.r, c.g, c.b, p1);
    std::vector<std::vector<byte>> loads = fade_loads(port_trace_stop());

    ASSERT_EQ(loads.size(), c.passes);
    for (std::size_t pass = 0; pass < loads.size(); ++pass) {
        for (int i = 0; i < 768; ++i) {
            byte from = c.fading_in ? uniform[i % 3] : p1[i];
            byte to = c.fading_in ? p1[i] : uniform[i % 3];
            // The first load already shows one step, hence pass + 1: a byte going from 0 to 63
            // arrives in pass 62, and pass 63 repeats it.
            ASSERT_EQ(loads[pass][i], stepped(from, to, int(pass) + 1))
                << "pass " << pass << " byte " << i;
        }
    }
    // The closing pass loads the finished palette again; a fade of one pass has no earlier load to
    // compare.
    if (loads.size() >= 2) {
        EXPECT_EQ(loads[loads.size() - 1], loads[loads.size() - 2]);
    }
    EXPECT_EQ(std::memcmp(p1, p1_before, 768), 0) << "the palette passed in was changed";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    cases, fades,
    ::testing::Values(
        // 64 passes, the last two loads alike (all zero).
        fade_case{"out_to_black_from_63", false, 0, 0, 0,
                  [](int i) { return byte(i == 400 ? 63 : i % 50); }, 64},
        fade_case{"in_from_black_to_63", true, 0, 0, 0,
                  [](int i) { return byte(i % 64); }, 64},
        fade_case{"out_to_white_moves_down_and_up", false, 63, 32, 0,
                  [](int i) { return byte(i % 64); }, 64},
        fade_case{"start_equal_to_target_is_one_pass", true, 10, 20, 30,
                  [](int i) { return byte(10 * (i % 3 + 1)); }, 1},
        fade_case{"out_from_an_equal_palette_is_one_pass", false, 5, 6, 7,
                  [](int i) { return byte(5 + i % 3); }, 1},
        // Nothing is clamped: a target of 70 is reached in 70 steps.
        fade_case{"in_to_a_value_above_63", true, 0, 0, 0,
                  [](int i) { return byte(i == 5 ? 70 : 1); }, 71}),
    [](const auto& info) { return info.param.name; });
// clang-format on

class raw_palette_files : public protected_mode_test {
protected:
    scratch_folder dir;
    // Declared after dir because it is built from dir's path; members are destroyed in reverse
    // order, so it goes before the folder does.
    current_folder here{dir.path()};
};

TEST_F(raw_palette_files, loadpal_reads_the_first_768_bytes_unchanged) {
    // 32 bytes more than a palette, so the file's length must not matter. Values above 63, such as
    // 66 at byte 6, must arrive unmasked.
    std::vector<byte> bytes(800);
    for (int i = 0; i < 800; ++i) bytes[i] = byte(i * 11);
    dir.write("LONG.PAL", bytes);
    paltype p{};
    loadpal("LONG.PAL", p);
    EXPECT_TRUE(std::equal(p, p + 768, bytes.begin()));
}

// A missing or short file leaves the palette as it was.
TEST_F(raw_palette_files, loadpal_keeps_the_palette_without_a_whole_file) {
    // One byte short of a palette, the closest miss; the constant 0x11 would show up in the
    // palette if part of the file were copied.
    dir.write("SHORT.PAL", std::vector<byte>(767, 0x11));
    dir.write("EMPTY.PAL", {});
    for (const char* name : {"SHORT.PAL", "EMPTY.PAL", "MISSING.PAL"}) {
        paltype p;
        // A known pattern, set again for each file, so that any byte loadpal alters is found.
        // MISSING.PAL is deliberately not written above.
        for (int i = 0; i < 768; ++i) p[i] = byte(i);
        loadpal(name, p);
        for (int i = 0; i < 768; ++i) ASSERT_EQ(p[i], byte(i)) << name << " byte " << i;
    }
}

} // namespace
