// The host's monotonic clock, and sleeping on it: what paces the frames in a window and what
// the monitor and the frame log measure with. The PC never reads it.
#pragma once
#include <cstdint>

std::uint64_t host_real_now_ns();
// Returns at t_ns or later, never before, unless a signal asks the run to stop (signals.h).
void host_real_sleep_until_ns(std::uint64_t t_ns);
