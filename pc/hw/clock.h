// The machine clock and the retrace schedule of mode 13h: 70.086 Hz, a frame every 14.268 ms,
// bit 3 of port 3DAh high during the vertical retrace at the start of each frame.
//
// Retraces are numbered from 1. The clock starts just after a retrace has ended, so retrace 1 is
// the first to begin after start: retrace N occupies [N*P - R, N*P) for period P, length R.
// Headless, the clock is virtual and moves on by one scan line per status read, so runs repeat
// exactly. In a window it is real time, and a program that only polls the status port is put to
// sleep until the next edge instead of spinning; a retrace that would begin while the program is
// busy elsewhere (the host was slow) waits for its next status read, the time lost taken off the
// clock, so that a window run sees its retraces as a headless run does.
#pragma once
#include <cstdint>

constexpr std::uint64_t frame_period_ns = 14268185; // 1 / 70.086 Hz
constexpr std::uint64_t scan_line_ns = 31778;       // 449 lines a frame
constexpr std::uint64_t retrace_length_ns = 2 * scan_line_ns;
constexpr std::uint64_t status_read_step_ns = scan_line_ns; // headless advance per 3DAh read

struct clock_wiring {
    std::uint64_t (*now_ns)() = nullptr;                  // the host's real time
    void (*sleep_until_ns)(std::uint64_t t_ns) = nullptr; // never returns before t_ns
    // The work at the start of retrace n (show the frame, deliver keys), in order of n.
    void (*retrace_start)(std::uint64_t n) = nullptr;
};

void clock_reset(bool real_time, const clock_wiring& wiring);
std::uint64_t clock_now_ns();
bool in_retrace(std::uint64_t t_ns);
// The number of the retrace that has most recently begun at time t (0 before retrace 1).
std::uint64_t retraces_begun(std::uint64_t t_ns);
// One read of the input status register: moves the clock as the mode says and returns whether
// bit 3 is set. Runs the retrace-start work for each retrace that has begun since the last read.
bool clock_status_read();
std::uint64_t retraces_started(); // the number of the last retrace whose start work has run
