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

std::uint64_t just_before_retrace(std::uint64_t n) {
    return n * frame_period_ns - retrace_length_ns - scan_line_ns;
}

// A retrace that real time reached while the program was busy elsewhere: the first status read
// after other work finds it begun. The programs' frame work takes microseconds, so on the PC
// they were written for that never happens; here it does when the host was slow (drawing,
// writing files) or the process was not scheduled. The retrace waits for the program instead:
// the clock is set back to a scan line before its start, the lost time taken off the clock as a
// pause is, so that the program meets the retrace in its wait as it would have. Once per
// retrace: a program that keeps working between its reads still meets it a little later.
void hold_late_retrace(bool polling, std::uint64_t& t) {
    std::uint64_t next = last_started + 1;
    if (polling || retraces_begun(t) < next || held_for == next) return;
    set_clock_back(t, just_before_retrace(next));
    held_for = next;
}

// A program reading the status port twice in a row with nothing between is waiting for the
// bit to change: sleep until it does instead of spinning. Sleeping may overshoot a retrace as
// short as the real one, so a read woken for a retrace's start sees that retrace.
bool real_time_status_read() {
    std::uint64_t t = clock_now_ns();
    bool polling = interrupt_points_passed() == points_at_last_read + 1;
    hold_late_retrace(polling, t);
    bool bit = in_retrace(t);
    if (polling && bit == last_bit) {
        bool waking_for_retrace = !bit;
        std::uint64_t edge = next_edge(t);
        board.sleep_until_ns(start_ns + edge);
        t = clock_now_ns();
        // Woken so late that a retrace would pass unseen: it waits for the program, as above.
        if (waking_for_retrace && t >= edge + frame_period_ns - retrace_length_ns) {
            set_clock_back(t, edge);
        } else if (!waking_for_retrace && retraces_begun(t) > last_started) {
            set_clock_back(t, just_before_retrace(last_started + 1));
        }
        bit = in_retrace(t) ||
              (waking_for_retrace && t < edge + frame_period_ns - retrace_length_ns);
        if (waking_for_retrace && bit) t = edge;
    }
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
