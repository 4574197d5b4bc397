// The host's monotonic clock, for the PC's real-time retrace clock in a window.
#include "host/host.h"
#include <cerrno>
#include <ctime>

namespace {

// Total time paused, taken off the clock callers see.
std::uint64_t paused_ns = 0;

} // namespace

std::uint64_t host_real_now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::uint64_t(t.tv_sec) * 1'000'000'000u + std::uint64_t(t.tv_nsec);
}

std::uint64_t host_now_ns() { return host_real_now_ns() - paused_ns; }

void host_add_paused_ns(std::uint64_t ns) { paused_ns += ns; }

void host_sleep_until_ns(std::uint64_t t_ns) {
    // Back to the raw clock: after 2 s of pauses, a target of 5 s means 7 s there.
    t_ns += paused_ns;
    timespec until{};
    until.tv_sec = time_t(t_ns / 1'000'000'000u);
    until.tv_nsec = long(t_ns % 1'000'000'000u);
    // The deadline is absolute, so resuming after a signal does not lengthen the wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}
