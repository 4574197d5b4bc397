/*
 * Time stands still between status reads: each read adds one scan line, runs the start work of the
 * retraces now due, then tells whether the new time lies in a retrace.
 */
#include "pc/hw/clock.h"

namespace {

clock_wiring clock_board;
std::uint64_t last_started = 0;
std::uint64_t now_ns = 0;

void start_due_retraces(std::uint64_t t_ns) {
    std::uint64_t due = retraces_begun(t_ns);
    while (last_started < due) {
        // Counted before the callback, so a status read inside it does not start the same retrace
        // again.
        ++last_started;
        if (clock_board.retrace_start) clock_board.retrace_start(last_started);
    }
}

} // namespace

void clock_reset(const clock_wiring& wiring) {
    clock_board = wiring;
    now_ns = 0;
    last_started = 0;
}

std::uint64_t clock_now_ns() { return now_ns; }

bool in_retrace(std::uint64_t t_ns) {
    return t_ns % frame_period_ns >= frame_period_ns - retrace_length_ns;
}

std::uint64_t retraces_begun(std::uint64_t t_ns) {
    // Adding the length moves the step to the retrace's start: 14204629 gives 1, one less gives 0.
    return (t_ns + retrace_length_ns) / frame_period_ns;
}

bool clock_status_read() {
    now_ns += status_read_step_ns;
    start_due_retraces(now_ns);
    return in_retrace(now_ns);
}

std::uint64_t retraces_started() { return last_started; }
