#include "pc/hw/clock.h"
#include "pc/hw/cpu.h"

namespace {

clock_wiring board;
bool real_time = false;
std::uint64_t last_started = 0;
std::uint64_t virtual_now_ns = 0;
std::uint64_t start_ns = 0;
// Window mode: how the last status read ended, to tell a polling loop from other work.
std::uint64_t points_at_last_read = 0;
bool last_bit = false;
std::uint64_t held_for = 0; // the last retrace held back for a late program

std::uint64_t frame_start(std::uint64_t t_ns) { return t_ns - t_ns % frame_period_ns; }

std::uint64_t next_edge(std::uint64_t t_ns) {
    std::uint64_t retrace_start = frame_start(t_ns) + frame_period_ns - retrace_length_ns;
    return in_retrace(t_ns) ? frame_start(t_ns) + frame_period_ns : retrace_start;
}

void start_due_retraces(std::uint64_t t_ns) {
    std::uint64_t due = retraces_begun(t_ns);
    while (last_started < due) {
        ++last_started;
        if (board.retrace_start) board.retrace_start(last_started);
    }
}

// Takes the time from `to` to `t` off the clock: the clock reads `to` now.
void set_clock_back(std::uint64_t& t, std::uint64_t to) {
    start_ns += t - to;
    t = to;
}

std::uint64_t retrace_begins(std::uint64_t n) { return n * frame_period_ns - retrace_length_ns; }

// What a read at time t sees once real time has reached the start of the next retrace. The
// programs' frame work takes microseconds, so on the PC they were written for they meet every
// retrace in their wait for it; here real time may run past one while the host is slow (drawing,
// writing files), a sleep wakes late or the process is not scheduled. Then the retrace waits for
// the program, the time lost taken off the clock as a pause's is:
//  - a program waiting for it (polling after a read of 0) sees it begin now: set back to its
//    start if more than its frame was lost, else seen where the clock stands (a sleep may
//    overshoot a retrace as short as the real one without the clock losing anything);
//  - a program doing other work, or still waiting for the last retrace to end, reads 0 a scan
//    line before its start. Once per retrace for a program that works between its reads, so
//    that one that keeps working still meets it a little later.
bool meet_next_retrace(bool polling, std::uint64_t& t) {
    std::uint64_t next = last_started + 1;
    if (retraces_begun(t) < next) return in_retrace(t);
    if (polling && !last_bit) {
        if (retraces_begun(t) > next) set_clock_back(t, retrace_begins(next));
        return true;
    }
    if (polling || held_for != next) {
        set_clock_back(t, retrace_begins(next) - scan_line_ns);
        held_for = next;
        return false;
    }
    return in_retrace(t);
}

// A program reading the status port twice in a row with nothing between is waiting for the
// bit to change: sleep until it does instead of spinning.
bool real_time_status_read() {
    std::uint64_t t = clock_now_ns();
    bool polling = interrupt_points_passed() == points_at_last_read + 1;
    if (polling && in_retrace(t) == last_bit && retraces_begun(t) == last_started) {
        board.sleep_until_ns(start_ns + next_edge(t));
        t = clock_now_ns();
    }
    bool bit = meet_next_retrace(polling, t);
    start_due_retraces(t);
    points_at_last_read = interrupt_points_passed();
    last_bit = bit;
    return bit;
}

} // namespace

void clock_reset(bool use_real_time, const clock_wiring& wiring) {
    board = wiring;
    real_time = use_real_time && board.now_ns && board.sleep_until_ns;
    virtual_now_ns = 0;
    last_started = 0;
    start_ns = real_time ? board.now_ns() : 0;
    points_at_last_read = 0;
    last_bit = false;
    held_for = 0;
}

std::uint64_t clock_now_ns() { return real_time ? board.now_ns() - start_ns : virtual_now_ns; }

bool in_retrace(std::uint64_t t_ns) {
    return t_ns % frame_period_ns >= frame_period_ns - retrace_length_ns;
}

std::uint64_t retraces_begun(std::uint64_t t_ns) {
    return (t_ns + retrace_length_ns) / frame_period_ns;
}

bool clock_status_read() {
    if (real_time) return real_time_status_read();
    virtual_now_ns += status_read_step_ns;
    start_due_retraces(virtual_now_ns);
    return in_retrace(virtual_now_ns);
}

std::uint64_t retraces_started() { return last_started; }
