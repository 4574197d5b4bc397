// VGAKIT_TRACE on the shipped demos, run headless with a key script: the trace holds the mode
// set, the palette load, the file's open and reads and a key press from the wire to the handler;
// a size limit ends it with a last line saying so; and the frames, the banner and the exit status
// are byte for byte those of the same run without the trace.
#include "tests/support/test_support.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace {

struct demo {
    const char* name;
    const char* path;
    // Lines of the start-up, without the retrace number, in the order they must appear.
    std::vector<std::string> start;
    // Where the program points interrupt 9; its group 1 is the handler's address.
    const char* hook;
    const char* delivery; // how the delivery line names that handler
};

// clang-format off
const std::vector<std::string> real_mode_start = {
    R"(INT 10h AX=0013h: set mode 13h)",
    R"(INT 21h AX=3D02h: open sprite\.pcx for reading and writing -> handle 5)",
    R"(INT 21h AH=3Fh: read \d+ bytes from handle 5 to [0-9A-F]{4}:[0-9A-F]{4} -> 7265 bytes)",
    R"(INT 21h AH=3Eh: close handle 5 -> done)",
    R"(INT 10h AX=1012h: load DAC block: 256 entries from 0, table at [0-9A-F]{4}:[0-9A-F]{4})",
    R"(INT 10h AX=1012h done)",
};
const demo demos[] = {
    {"clipdemo32", CLIPDEMO32_PATH,
     {R"(INT 31h AX=0300h: simulate real-mode INT 10h with AX=0013h)",
      R"(  INT 10h AX=0013h: set mode 13h)",
      R"(INT 31h AX=0300h done)",
      R"(INT 21h AH=3Dh \(C library\): open sprite\.pcx for reading -> handle 5)",
      R"(INT 21h AH=3Fh \(C library\): read 768 bytes from handle 5 -> 768 bytes)",
      R"(INT 21h AH=42h \(C library\): move handle 5 by 128 from the start -> position 128)",
      R"(INT 21h AH=3Fh \(C library\): read 6369 bytes from handle 5 -> 6369 bytes)",
      R"(INT 21h AH=3Eh \(C library\): close handle 5 -> done)"},
     R"(INT 31h AX=0205h: set protected-mode vector 09h to ([0-9A-F]{4}:[0-9A-F]{8}))",
     "protected-mode handler "},
    {"clipdemo16", CLIPDEMO16_PATH, real_mode_start,
     R"(INT 21h AX=2509h: set vector 09h to ([0-9A-F]{4}:[0-9A-F]{4}))", "handler "},
    {"traildemo16", TRAILDEMO16_PATH, real_mode_start,
     R"(INT 21h AX=2509h: set vector 09h to ([0-9A-F]{4}:[0-9A-F]{4}))", "handler "},
};
// clang-format on

constexpr unsigned esc_frame = 40;
const char* const keys = "30 +a\n31 -a\n40 +esc\n41 -esc\n";

struct traced_run {
    run_result result;
    std::string frames;
    std::string trace;
};

traced_run run(const demo& d, const scratch_folder& work, const std::string& label,
               const std::map<std::string, std::string>& environment) {
    traced_run t;
    t.frames = work.path() + "/" + label;
    t.trace = work.path() + "/" + label + ".trace";
    run_options o;
    o.executable = d.path;
    o.working_directory = work.path();
    o.key_script = keys;
    o.frames = esc_frame + 50; // a demo that misses Escape stops instead of hanging
    o.capture_dir = t.frames;
    o.environment = environment;
    t.result = run_program(o);
    return t;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The run's exit status, output and every captured frame, byte for byte, are the reference's.
void expect_same_run(const traced_run& reference, const traced_run& other) {
    EXPECT_EQ(other.result.exit_status, reference.result.exit_status) << other.result.err;
    EXPECT_EQ(other.result.out, reference.result.out);
    EXPECT_EQ(other.result.err, reference.result.err);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(reference.frames)) {
        std::string name = entry.path().filename().string();
        ++files;
        EXPECT_EQ(read_file(other.frames + "/" + name), read_file(entry.path().string()))
            << name << " differs";
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(other.frames),
                            std::filesystem::directory_iterator()),
              std::ptrdiff_t(files));
    EXPECT_GE(files, std::size_t(esc_frame));
}

void PrintTo(const demo& d, std::ostream* os) { *os << d.name; }

class Trace : public ::testing::TestWithParam<demo> {};

TEST_P(Trace, ShowsStartKeyPressAndLimitAndChangesNothing) {
    const demo& d = GetParam();
    scratch_folder work = sprite_dir();
    traced_run plain = run(d, work, "plain", {});
    ASSERT_EQ(plain.result.exit_status, 0) << plain.result.err;
    traced_run traced = run(d, work, "traced", {{"VGAKIT_TRACE", work.path() + "/traced.trace"}});
    traced_run limited =
        run(d, work, "limited",
            {{"VGAKIT_TRACE", work.path() + "/limited.trace"}, {"VGAKIT_TRACE_LIMIT", "16K"}});
    {
        SCOPED_TRACE("with the trace");
        expect_same_run(plain, traced);
    }
    {
        SCOPED_TRACE("with the trace stopped by its limit");
        expect_same_run(plain, limited);
    }

    std::vector<std::string> lines = lines_of(read_file(traced.trace));
    ASSERT_GT(lines.size(), 100u);
    const std::regex numbered(R"((\d{6}) (.*))");
    std::vector<std::string> text; // without the retrace numbers
    std::vector<std::string> retrace;
    for (const std::string& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, numbered)) << line;
        retrace.push_back(m[1]);
        text.push_back(m[2]);
    }

    // The start-up, in order.
    std::size_t at = 0;
    for (const std::string& expected : d.start) {
        const std::regex pattern(expected);
        while (at < text.size() && !std::regex_match(text[at], pattern)) ++at;
        ASSERT_LT(at, text.size()) << "missing, in order: " << expected;
        EXPECT_EQ(retrace[at], "000000") << text[at];
    }

    // The palette load: the index, then 768 data bytes, which are the DAC frame 1 shows.
    const std::regex index_line(R"(( *)out 3C8h 00h  DAC write index)");
    std::size_t first = 0;
    std::smatch m;
    while (first < text.size() && !std::regex_match(text[first], m, index_line)) ++first;
    ASSERT_LT(first + 768, text.size()) << "no palette load";
    const std::regex data_line(m[1].str() + R"(out 3C9h ([0-9A-F]{2})h  DAC data)");
    captured_frame frame1 = load_frame(plain.frames, 1);
    for (std::size_t i = 0; i < 768; ++i) {
        std::smatch data;
        ASSERT_TRUE(std::regex_match(text[first + 1 + i], data, data_line)) << text[first + 1 + i];
        ASSERT_EQ(std::stoi(data[1], nullptr, 16), frame1.dac[i]) << "DAC byte " << i;
    }

    // One key press: the byte on the wire at retrace 30, IRQ 1 delivered to the handler the
    // program installed, its read of port 60h and the end of interrupt.
    std::string handler;
    const std::regex hook(d.hook);
    for (const std::string& t : text) {
        std::smatch h;
        if (std::regex_match(t, h, hook)) {
            handler = h[1];
            break;
        }
    }
    ASSERT_FALSE(handler.empty()) << "the program's hook of interrupt 9 is not in the trace";
    auto press = std::find(text.begin(), text.end(), "keyboard sends 1Eh: a pressed");
    ASSERT_NE(press, text.end());
    std::size_t p = std::size_t(press - text.begin());
    EXPECT_EQ(retrace[p], "000030");
    ASSERT_LT(p + 1, text.size());
    EXPECT_EQ(text[p + 1], "IRQ 1 -> INT 09h, " + std::string(d.delivery) + handler);
    std::size_t read = p + 2;
    while (read < text.size() && text[read] != "in  60h  1Eh  keyboard data") ++read;
    std::size_t eoi = read;
    while (eoi < text.size() && text[eoi] != "out 20h  20h  PIC command: end of interrupt") ++eoi;
    ASSERT_LT(eoi, text.size()) << "no read of port 60h and end of interrupt after the press";
    EXPECT_EQ(retrace[eoi], "000030");
    for (std::size_t i = p + 1; i < eoi; ++i)
        EXPECT_EQ(text[i].find("keyboard sends"), std::string::npos) << "a later byte came first";

    // Status reads fold: two lines a frame, not hundreds of reads.
    EXPECT_LT(lines.size(), 3000u);
    EXPECT_NE(std::find(text.begin(), text.end(), "in  3DAh 08h  status read x 2"), text.end());

    // The limit: the file stays within 16 KiB, ends on the stop line, and only there.
    std::string limited_text = read_file(limited.trace);
    EXPECT_LE(limited_text.size(), 16384u);
    EXPECT_GT(limited_text.size(), 16384u - 200) << "stopped long before its limit";
    std::vector<std::string> limited_lines = lines_of(limited_text);
    ASSERT_FALSE(limited_lines.empty());
    EXPECT_TRUE(std::regex_match(limited_lines.back(),
                                 std::regex(R"(\d{6} trace stopped: the limit of 16384 bytes )"
                                            R"(\(VGAKIT_TRACE_LIMIT\) is reached; the program )"
                                            R"(runs on)")))
        << limited_lines.back();
    EXPECT_EQ(limited_text.back(), '\n');
    EXPECT_EQ(std::count_if(limited_lines.begin(), limited_lines.end(),
                            [](const std::string& l) {
                                return l.find("trace stopped") != std::string::npos;
                            }),
              1);
}

// An unwritable trace file or a limit it cannot take: one line, status 2, and the program never
// starts (no banner, no frame).
TEST_P(Trace, BadSettingsStopBeforeTheProgramStarts) {
    const demo& d = GetParam();
    scratch_folder work = sprite_dir();
    const struct {
        std::map<std::string, std::string> environment;
        const char* message;
    } cases[] = {
        {{{"VGAKIT_TRACE", work.path() + "/no/such/folder/t.trace"}}, "vgakit: VGAKIT_TRACE="},
        {{{"VGAKIT_TRACE", work.path()}}, "vgakit: VGAKIT_TRACE="},
        {{{"VGAKIT_TRACE", "t.trace"}, {"VGAKIT_TRACE_LIMIT", "0"}},
         "vgakit: VGAKIT_TRACE_LIMIT='0': must be a size"},
        {{{"VGAKIT_TRACE", "t.trace"}, {"VGAKIT_TRACE_LIMIT", "64 M"}},
         "vgakit: VGAKIT_TRACE_LIMIT='64 M': must be a size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        traced_run r = run(d, work, "bad", c.environment);
        EXPECT_EQ(r.result.exit_status, 2);
        EXPECT_EQ(r.result.out, "");
        EXPECT_EQ(r.result.err.rfind(c.message, 0), 0u) << r.result.err;
        EXPECT_EQ(std::count(r.result.err.begin(), r.result.err.end(), '\n'), 1) << r.result.err;
        EXPECT_FALSE(frame_exists(r.frames, 1));
    }
    EXPECT_FALSE(std::filesystem::exists(work.path() + "/t.trace"));
}

INSTANTIATE_TEST_SUITE_P(Demos, Trace, ::testing::ValuesIn(demos),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
