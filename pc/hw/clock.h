// The machine clock and the retrace schedule of mode 13h: a frame every frame_period_ns
// (host_seam.h), bit 3 of port 3DAh high during the vertical retrace at the start of each frame.
//
// Retraces are numbered from 1. The clock starts just after a retrace has ended, so retrace 1 is
// the first to begin after start: retrace N occupies [N*P - R, N*P) for period P, length R.
// The clock is the PC's own and moves on by one scan line per status read, so a run repeats
// exactly wherever it runs; a host that shows the frames paces them to real time itself.
#pragma once
#include "pc/host_seam.h"
#include <cstdint>

constexpr std::uint64_t scan_line_ns = 31778; // 449 lines a frame
constexpr std::uint64_t retrace_length_ns = 2 * scan_line_ns;
constexpr std::uint64_t status_read_step_ns = scan_line_ns; // the advance per 3DAh read

struct clock_wiring {
    // The work at the start of retrace n (show the frame, deliver keys), in order of n.
    void (*retrace_start)(std::uint64_t n) = nullptr;
};

void clock_reset(const clock_wiring& wiring);
std::uint64_t clock_now_ns();
bool in_retrace(std::uint64_t t_ns);
// The number of the retrace that has most recently begun at time t (0 before retrace 1).
std::uint64_t retraces_begun(std::uint64_t t_ns);
// One read of the input status register: moves the clock on and returns whether bit 3 is set.
// Runs the retrace-start work for each retrace that has begun since the last read.
bool clock_status_read();
std::uint64_t retraces_started(); // the number of the last retrace whose start work has run
