// The frame pacer: when a window's or the page's frames are due in real time, on time, late by
// less than a frame, more than a frame behind, and after a pause.
#include "host/core/frame_pacer.h"
#include "pc/host_seam.h"
#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t P = frame_period_ns;
constexpr std::uint64_t start = 1'000'000'000;

TEST(FramePacer, FramesFollowOnePeriodApartFromTheFirst) {
    frame_pacer pacer;
    EXPECT_EQ(pacer.due(1, start), start); // the first is shown at once
    // A program that works fast asks for each frame early: each is due a period after the one
    // before, counted from the first, so sleeping that late never drifts.
    std::uint64_t now = start;
    for (std::uint64_t n = 2; n <= 700; ++n) {
        now += 100'000;
        std::uint64_t due = pacer.due(n, now);
        EXPECT_EQ(due, start + (n - 1) * P) << "frame " << n;
        now = due + 37'000; // the sleep returns a little late
    }
}

// A frame asked for after its due time is shown at once; the schedule holds while it is less
// than a frame behind, so the frames after catch up to it.
TEST(FramePacer, LessThanAFrameBehindKeepsTheSchedule) {
    frame_pacer pacer;
    pacer.due(1, start);
    EXPECT_EQ(pacer.due(2, start + P + P / 2), start + P); // due already: no sleep
    EXPECT_EQ(pacer.due(3, start + P + P / 2 + 1000), start + 2 * P);
}

// More than a frame behind (a busy machine, a hidden tab), the frames are not shown faster than
// the retrace rate to catch up: the schedule starts again from now.
TEST(FramePacer, MoreThanAFrameBehindStartsTheScheduleAgain) {
    frame_pacer pacer;
    pacer.due(1, start);
    std::uint64_t late = start + P + P + 1;
    EXPECT_EQ(pacer.due(2, late), late);
    EXPECT_EQ(pacer.due(3, late + 5000), late + P);
    EXPECT_EQ(pacer.due(4, late + P), late + 2 * P);
}

// Paused at frame 10 for three seconds: frame 11 comes one period after the pause ended.
TEST(FramePacer, APauseStartsTheScheduleFromItsEnd) {
    frame_pacer pacer;
    for (std::uint64_t n = 1; n <= 10; ++n) pacer.due(n, start + (n - 1) * P);
    std::uint64_t resumed = start + 9 * P + 3'000'000'000;
    pacer.restart(10, resumed);
    EXPECT_EQ(pacer.due(11, resumed + 2000), resumed + P);
    EXPECT_EQ(pacer.due(12, resumed + P), resumed + 2 * P);
}

} // namespace
