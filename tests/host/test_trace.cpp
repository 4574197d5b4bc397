// The trace writer on a freshly powered PC: which reads fold, how interrupts read with what
// happened inside them, names and results from the PC's memory, and the size limit.
#include "host/observers/trace.h"
#include "pc/hw/address_space.h"
#include "pc/hw/cpu.h"
#include "pc/hw/io_bus.h"
#include "pc/hw/keyboard_controller.h"
#include "platform/code.h"
#include "platform/dpmi.h"
#include "platform/cpu.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/test_support.h"
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void put_text(word segment, word offset, const char* text) {
    std::memcpy(pc_memory + linear_address(segment, offset), text, std::strlen(text) + 1);
}

// INT n with the registers that choose its service; the others 0.
void call(byte n, word ax, word bx = 0, word cx = 0, word dx = 0, word ds = 0, word es = 0) {
    regs r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.ds = ds;
    r.es = es;
    raise_interrupt(n, r);
}

void eoi_handler() {
    port_in(0x60);
    port_out(0x20, 0x20);
}

// What the trace handed the run's end, in place of the core's host_end_run.
struct reported_end {
    int calls = 0;
    int status = 0;
    std::string why;
};
reported_end the_end;
void report_end(int status, const std::string& why) {
    ++the_end.calls;
    the_end.status = status;
    the_end.why = why;
}

template <class Base> class traced : public Base {
protected:
    void start(std::uint64_t limit = 1 << 20) { start_at(path_, limit); }
    void start_at(const std::string& path, std::uint64_t limit) {
        the_end = {};
        trace_start(path, limit, report_end);
    }
    // The trace so far, once finished.
    std::vector<std::string> finish() {
        trace_finish();
        return lines_of(read_file(path_));
    }
    void TearDown() override {
        trace_finish();
        Base::TearDown();
    }
    scratch_folder dir_;
    std::string path_ = dir_.path() + "/t.trace";
};
using trace_test = traced<machine_test>;
using protected_mode_trace_test = traced<protected_mode_test>;

// Only reads of the status port that give the same value fold; anything else between ends the
// run, and a run that spans a retrace start keeps the number of its first read.
TEST_F(trace_test, only_identical_status_reads_fold) {
    start();
    for (int i = 0; i < 3; ++i) port_in(0x3DA);
    port_in(0x60);
    port_in(0x60);
    port_in(0x3DA);
    port_out(0x3C8, 0);
    port_in(0x3DA);
    port_in(0x3DA);
    port_in(0x3C7);
    int zeros = 0;
    while (!(port_in(0x3DA) & 0x08)) ++zeros;
    int eights = 1;
    while (port_in(0x3DA) & 0x08) ++eights;
    EXPECT_EQ(finish(), (std::vector<std::string>{
                            "000000 in  3DAh 00h  status read x 3",
                            "000000 in  60h  00h  keyboard data",
                            "000000 in  60h  00h  keyboard data",
                            "000000 in  3DAh 00h  status read",
                            "000000 out 3C8h 00h  DAC write index",
                            "000000 in  3DAh 00h  status read x 2",
                            "000000 in  3C7h 00h  DAC read index",
                            "000000 in  3DAh 00h  status read x " + std::to_string(zeros),
                            "000001 in  3DAh 08h  status read x " + std::to_string(eights),
                            "000001 in  3DAh 00h  status read",
                        }));
}

// An interrupt inside which nothing happened is one line with its result; one that did
// something opens a block, indented, closed with "done". Names come from DS:DX as DOS reads them.
TEST_F(trace_test, interrupts_read_with_their_registers_names_and_results) {
    std::string file = dir_.path() + "/data.bin";
    std::ofstream(file) << "0123456789";
    start();
    put_text(0x1000, 0, file.c_str());
    call(0x21, 0x3D00, 0, 0, 0, 0x1000);
    call(0x21, 0x3F00, 5, 64, 0x100, 0x1000);
    put_text(0x1000, 0, (dir_.path() + "/missing").c_str());
    call(0x21, 0x3D02, 0, 0, 0, 0x1000);
    // A name running off the end of memory.
    std::memset(pc_memory + linear_address(0xFFFF, 0xFFFF), 'x', 17);
    call(0x21, 0x3D00, 0, 0, 0xFFFF, 0xFFFF);
    call(0x21, 0x3E00, 9);
    std::memcpy(pc_memory + linear_address(0x2000, 0), "\x3f\x00\x00\x01\x02\x03", 6);
    call(0x10, 0x1012, 4, 2, 0, 0, 0x2000);
    call(0x10, 0x0013);
    EXPECT_EQ(finish(),
              (std::vector<std::string>{
                  "000000 INT 21h AX=3D00h: open " + file + " for reading -> handle 5",
                  "000000 INT 21h AH=3Fh: read 64 bytes from handle 5 to 1000:0100 -> 10 bytes",
                  "000000 INT 21h AX=3D02h: open " + dir_.path() +
                      "/missing for reading and writing -> error 2: file not found",
                  "000000 INT 21h AX=3D00h: open " + std::string(17, 'x') +
                      " (no end) for reading -> error 3: path not "
                      "found",
                  "000000 INT 21h AH=3Eh: close handle 9 -> error 6: invalid handle",
                  "000000 INT 10h AX=1012h: load DAC block: 2 entries from 4, table at 2000:0000",
                  "000000   out 3C8h 04h  DAC write index",
                  "000000   out 3C9h 3Fh  DAC data",
                  "000000   out 3C9h 00h  DAC data",
                  "000000   out 3C9h 00h  DAC data",
                  "000000   out 3C9h 01h  DAC data",
                  "000000   out 3C9h 02h  DAC data",
                  "000000   out 3C9h 03h  DAC data",
                  "000000 INT 10h AX=1012h done",
                  "000000 INT 10h AX=0013h: set mode 13h",
              }));
}

// What never returned (the program's exit) and what waits to fold are written at the finish.
TEST_F(trace_test, the_finish_writes_what_was_held_back) {
    start();
    port_in(0x3DA);
    port_in(0x3DA);
    EXPECT_THROW(call(0x21, 0x4C03), machine_stopped);
    EXPECT_EQ(finish(), (std::vector<std::string>{"000000 in  3DAh 00h  status read x 2",
                                                  "000000 INT 21h AX=4C03h: exit with code 3"}));
}

// From the wire to the handler: the host's bytes with their key names (E0h makes the next byte
// a key of the second bank), the delivery to the handler's address, its read and its EOI.
TEST_F(trace_test, a_key_press_from_the_wire_to_the_handler) {
    far_ptr handler = code_address(eoi_handler);
    set_vector(9, handler);
    start();
    for (byte b : {byte(0xE0), byte(0x48), byte(0x48), byte(0xC8), byte(0x7E)}) {
        trace_key_byte(b);
        keyboard_send(b);
        interrupt_point();
    }
    char at[16];
    std::snprintf(at, sizeof at, "%04X:%04X", handler.segment, handler.offset);
    std::vector<std::string> lines = finish();
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[0], "000000 keyboard sends E0h: extended key prefix");
    EXPECT_EQ(lines[1], "000000 IRQ 1 -> INT 09h, handler " + std::string(at));
    EXPECT_EQ(lines[2], "000000 in  60h  E0h  keyboard data");
    EXPECT_EQ(lines[3], "000000 out 20h  20h  PIC command: end of interrupt");
    EXPECT_EQ(lines[4], "000000 keyboard sends 48h: up pressed");
    EXPECT_EQ(lines[8], "000000 keyboard sends 48h: kp8 pressed");
    EXPECT_EQ(lines[12], "000000 keyboard sends C8h: kp8 released");
    EXPECT_EQ(lines[16], "000000 keyboard sends 7Eh: key 7Eh pressed");
}

// At the limit the stop line is the last, the file within the limit with no room left for the
// next line; the machine goes on and nothing more is written.
TEST_F(trace_test, the_limit_ends_the_trace_with_a_last_line) {
    start(1024);
    for (int i = 0; i < 200; ++i) port_out(0x3C9, byte(i));
    port_out(0x3C8, 0);
    EXPECT_TRUE(trace_on()) << "the trace stays open, only quiet";
    std::string text;
    trace_finish();
    text = read_file(path_);
    std::vector<std::string> lines = lines_of(text);
    EXPECT_LE(text.size(), 1024u);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "000000 trace stopped: the limit of 1024 bytes (VGAKIT_TRACE_LIMIT) "
                            "is reached; the program runs on");
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "000000 out 3C9h %02Xh  DAC data", unsigned(i));
        EXPECT_EQ(lines[i], expected);
    }
    // The stop came because the next line and the stop line of the longest retrace number
    // would not both have fitted.
    std::size_t before_stop = text.size() - lines.back().size() - 1;
    std::size_t data_line = lines[0].size() + 1;
    std::size_t longest_stop = lines.back().size() + 1 + (20 - 6);
    EXPECT_GT(before_stop + data_line + longest_stop, 1024u);
}

// A write that fails (a full disk) is handed to the run's end once, with the file's name and the
// reason; the trace is off from then on and the machine's later events write nothing.
TEST_F(trace_test, a_failed_write_is_reported_to_the_end_of_the_run) {
    start_at("/dev/full", 1 << 20);
    for (int i = 0; i < 4000 && the_end.calls == 0; ++i) port_out(0x3C9, byte(i));
    EXPECT_EQ(the_end.calls, 1);
    EXPECT_EQ(the_end.status, host_status_output_failed);
    EXPECT_EQ(the_end.why, "cannot write /dev/full: No space left on device");
    EXPECT_FALSE(trace_on());
    for (int i = 0; i < 4000; ++i) port_out(0x3C9, byte(i));
    trace_key_byte(0x1E);
    EXPECT_EQ(the_end.calls, 1);
    EXPECT_NO_THROW(trace_finish("stopped"));
}

// A DPMI service reads like an interrupt: one line with what it reported when nothing happened
// inside it, a block when it ran real-mode code; a refusal says so.
TEST_F(protected_mode_trace_test, dpmi_services_read_with_what_they_did_inside) {
    start();
    dpmi_get_and_disable_virtual_interrupts();
    dpmi_real_mode_call c{};
    c.eax = 0x0B00;
    dpmi_simulate_real_mode_interrupt(0x21, c);
    dpmi_get_and_enable_virtual_interrupts();
    EXPECT_FALSE(dpmi_set_segment_limit(0x1234, 0xFFFFFFFF));
    far_ptr v{};
    dpmi_get_real_mode_vector(0x21, v);
    char vector[16];
    std::snprintf(vector, sizeof vector, "%04X:%04X", v.segment, v.offset);
    EXPECT_EQ(finish(),
              (std::vector<std::string>{
                  "000000 INT 31h AX=0900h: disable virtual interrupts -> they were enabled",
                  "000000 INT 31h AX=0300h: simulate real-mode INT 21h with AX=0B00h",
                  "000000   INT 21h AH=0Bh: is a character waiting -> no",
                  "000000 INT 31h AX=0300h done",
                  "000000 INT 31h AX=0901h: enable virtual interrupts -> they were disabled",
                  "000000 INT 31h AX=0008h: set the limit of selector 1234h to FFFFFFFFh -> "
                  "refused (carry set)",
                  "000000 INT 31h AX=0200h: get real-mode vector 21h -> " + std::string(vector),
              }));
}

} // namespace
