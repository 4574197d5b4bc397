// Pacing the frames a display shows to real time. The PC runs on its virtual clock everywhere,
// so a window or the page runs exactly the machine a headless run does; what they add is time:
// frame n is shown one retrace period after frame n - 1, the host sleeping until it is due. A
// display that falls behind (a busy machine, a hidden tab) is not hurried to catch up with
// frames faster than the retrace rate: its schedule starts again from now. A slow machine
// therefore runs a program slower, never differently.
#pragma once
#include <cstdint>

class frame_pacer {
public:
    // The monotonic time at which frame n is due, it being now_ns now. The first frame is due
    // at once and starts the schedule.
    std::uint64_t due(std::uint64_t n, std::uint64_t now_ns);
    // Frame n is on the screen from now_ns on, whatever the schedule said: after a pause, the
    // next frame comes one period after the pause ended.
    void restart(std::uint64_t n, std::uint64_t now_ns);

private:
    bool started_ = false;
    std::uint64_t anchor_frame_ = 0; // a frame of the schedule, and when it was due
    std::uint64_t anchor_ns_ = 0;
};
