#include "host/core/real_time.h"
#include "host/core/signals.h"
#include <cerrno>
#include <ctime>

std::uint64_t host_real_now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::uint64_t(t.tv_sec) * 1'000'000'000u + std::uint64_t(t.tv_nsec);
}

void host_real_sleep_until_ns(std::uint64_t t_ns) {
    timespec until{};
    until.tv_sec = time_t(t_ns / 1'000'000'000u);
    until.tv_nsec = long(t_ns % 1'000'000'000u);
    // A signal that asks the run to stop cuts the sleep short: the host looks at it next.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR &&
           !stop_signal()) {
    }
}
