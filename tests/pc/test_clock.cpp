// The retrace schedule on the input status port, with the headless (virtual) clock.
#include "tests/support/machine_fixture.h"
#include "pc/hw/clock.h"
#include "pc/hw/cpu.h"
#include "pc/hw/io_bus.h"
#include "pc/hw/vga.h"
#include "pc/host_seam.h"
#include <algorithm>
#include <vector>

using clock_test = machine_test;

namespace {

bool status_bit() { return port_in(port_input_status) & status_retrace_bit; }

} // namespace

TEST_F(clock_test, retrace_one_is_the_first_to_begin_and_lasts_two_scan_lines) {
    int reads = 0;
    while (!status_bit()) ++reads;
    EXPECT_EQ(retraces_started(), 1u);
    // The first read that sees the bit lies within one read's step of the retrace's start.
    EXPECT_GE(clock_now_ns(), frame_period_ns - retrace_length_ns);
    EXPECT_LT(clock_now_ns(), frame_period_ns - retrace_length_ns + status_read_step_ns);
    EXPECT_EQ(reads, int((frame_period_ns - retrace_length_ns) / status_read_step_ns));
    int high_reads = 1;
    while (status_bit()) ++high_reads;
    EXPECT_EQ(high_reads, 2);
}

TEST_F(clock_test, every_retrace_is_seen_and_numbered_in_order) {
    for (std::uint64_t n = 1; n <= 5; ++n) {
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
    power_on();
    for (int i = 0; i < 1000; ++i) {
        status_bit();
        second.push_back(clock_now_ns());
    }
    EXPECT_EQ(first, second);
}

TEST_F(clock_test, a_retrace_limit_stops_the_machine_with_its_own_status) {
    power_on({.stop_after_retraces = 3});
    try {
        for (int i = 0; i < 10 * 449; ++i) status_bit();
        ADD_FAILURE() << "the machine did not stop";
    } catch (const machine_stopped& stop) {
        EXPECT_EQ(stop.status, stop_status_retrace_limit);
        EXPECT_EQ(retraces_started(), 3u);
        EXPECT_NE(std::string(stop.what()).find("after 3 retraces"), std::string::npos);
    }
}

namespace {

// The window's real-time clock on a time the test sets: a sleep jumps to the time asked for.
std::uint64_t fake_now = 0;
std::uint64_t fake_now_ns() { return fake_now; }
std::uint64_t oversleep = 0; // how much later than asked a sleep returns
void fake_sleep_until_ns(std::uint64_t t) { fake_now = std::max(fake_now, t + oversleep); }
void show_nothing(std::uint64_t, const byte*, const byte*, byte) {}
void no_keys(std::uint64_t, std::vector<byte>&) {}
bool no_key_comes() { return false; }
const host_seam fake_host = {fake_now_ns, fake_sleep_until_ns, show_nothing, no_keys, no_key_comes};

class real_time_clock_test : public machine_test {
protected:
    void SetUp() override {
        fake_now = 1000;
        oversleep = 0;
        set_stop_handler(throw_on_stop);
        machine_reset({.real_time_clock = true}, &fake_host);
        interrupt_point(); // the program's start-up work before its first read
    }
    // A program's wait for the next retrace's start, as the demos' loops do it.
    void wait_retrace() {
        while (status_bit()) {
        }
        while (!status_bit()) {
        }
    }
};

} // namespace

TEST_F(real_time_clock_test, a_retrace_passed_while_the_program_was_busy_waits_for_it) {
    wait_retrace();
    EXPECT_EQ(retraces_started(), 1u);
    // The host stalls for three frames while the program works (other calls in between).
    fake_now += 3 * frame_period_ns;
    interrupt_point();
    wait_retrace();
    EXPECT_EQ(retraces_started(), 2u); // met in the wait, not skipped
    std::uint64_t late_by = fake_now - 1000 - clock_now_ns();
    EXPECT_GE(late_by, 2 * frame_period_ns); // the lost time is off the clock
    // From here on real time again: the next wait ends a frame later.
    std::uint64_t before = fake_now;
    wait_retrace();
    EXPECT_EQ(retraces_started(), 3u);
    EXPECT_NEAR(double(fake_now - before), double(frame_period_ns), double(retrace_length_ns));
}

TEST_F(real_time_clock_test, a_program_that_works_between_every_read_still_meets_the_retrace) {
    fake_now += 2 * frame_period_ns; // late for retrace 1 already at its first read
    int reads = 0;
    for (; reads < 1000 && !status_bit(); ++reads) {
        interrupt_point();
        fake_now += scan_line_ns;
    }
    EXPECT_LT(reads, 1000);
    EXPECT_EQ(retraces_started(), 1u);
}

TEST_F(real_time_clock_test, a_sleep_woken_a_frame_late_still_meets_its_retrace) {
    wait_retrace();
    // Late waking from the wait for the retrace's end, then from the wait for the next start.
    for (std::uint64_t n : {2u, 3u, 4u}) {
        oversleep = frame_period_ns + 5 * scan_line_ns;
        wait_retrace();
        EXPECT_EQ(retraces_started(), n);
    }
}
