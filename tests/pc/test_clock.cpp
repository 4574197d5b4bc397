// The retrace schedule on the input status port: the PC's own clock, one scan line a read.
#include "tests/support/machine_fixture.h"
#include "pc/pc_facts.h"
#include "pc/hw/clock.h"
#include "pc/hw/cpu.h"
#include "pc/hw/io_bus.h"
#include "pc/hw/vga.h"
#include "pc/host_seam.h"
#include <algorithm>
#include <vector>

using clock_test = machine_test;

namespace {

// Each read also moves the virtual clock on, which is what lets the waiting loops below come to an
// end.
bool status_bit() { return port_in(input_status_port) & vertical_retrace_bit; }

} // namespace

TEST_F(clock_test, retrace_one_is_the_first_to_begin_and_lasts_two_scan_lines) {
    int reads = 0;
    while (!status_bit()) ++reads;
    EXPECT_EQ(retraces_started(), 1u);
    // The first read that sees the bit lies within one read's step of the retrace's start.
    EXPECT_GE(clock_now_ns(), frame_period_ns - retrace_length_ns);
    EXPECT_LT(clock_now_ns(), frame_period_ns - retrace_length_ns + status_read_step_ns);
    // Only low reads are counted, not the one that saw the bit, so this is the number of whole
    // steps before the retrace.
    EXPECT_EQ(reads, int((frame_period_ns - retrace_length_ns) / status_read_step_ns));
    // Starts at 1 because the first loop already used up one high read.
    int high_reads = 1;
    while (status_bit()) ++high_reads;
    EXPECT_EQ(high_reads, 2);
}

TEST_F(clock_test, every_retrace_is_seen_and_numbered_in_order) {
    for (std::uint64_t n = 1; n <= 5; ++n) {
        // Leave the current retrace first; otherwise the next loop would end at once in the same
        // one and the count would lag behind n.
        while (status_bit()) {
        }
        while (!status_bit()) {
        }
        EXPECT_EQ(retraces_started(), n);
        EXPECT_EQ(retraces_begun(clock_now_ns()), n);
    }
}

TEST_F(clock_test, two_runs_of_the_virtual_clock_repeat_exactly) {
    std::vector<std::uint64_t> first, second;
    for (int i = 0; i < 1000; ++i) {
        status_bit();
        first.push_back(clock_now_ns());
    }
    // A fresh machine starts its clock again; without this the second list would carry on from the
    // end of the first.
    power_on();
    for (int i = 0; i < 1000; ++i) {
        status_bit();
        second.push_back(clock_now_ns());
    }
    EXPECT_EQ(first, second);
}

TEST_F(clock_test, a_retrace_limit_stops_the_machine_with_its_own_status) {
    const struct {
        unsigned limit;
        const char* setting;
        const char* message; // the setting that asked for the limit, as the host names it
    } cases[] = {
        {3, "frames=3", "vgakit: stopped after 3 retraces (frames=3)"},
        {1, "VGAKIT_FRAMES", "vgakit: stopped after 1 retrace (VGAKIT_FRAMES)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Powering on for each case restarts the retrace count that the limit is compared with.
        power_on({.stop_after_retraces = c.limit, .stop_after_setting = c.setting});
        try {
            // The bound makes a limit that does not work fail the test instead of hanging it.
            for (int i = 0; i < 10 * 449; ++i) status_bit();
            ADD_FAILURE() << "the machine did not stop";
        } catch (const machine_stopped& stop) {
            EXPECT_EQ(stop.status, stop_status_retrace_limit);
            // The machine stops as the last allowed retrace starts, not one later.
            EXPECT_EQ(retraces_started(), c.limit);
            EXPECT_EQ(std::string(stop.what()), c.message);
        }
    }
}
