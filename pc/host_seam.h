// What the PC needs of the machine it runs on, and nothing more: the time, a sleep, a frame to
// show, the key bytes that arrive, and whether any can still arrive. The host (host/) fills this
// in and hands it to machine_reset; the PC never includes the host.
#pragma once
#include "platform/types.h"
#include <cstdint>
#include <vector>

struct host_seam {
    std::uint64_t (*now_ns)();                  // monotonic real time
    void (*sleep_until_ns)(std::uint64_t t_ns); // returns at t_ns or later, never before
    // At the start of retrace n: video memory (64 KiB), the DAC (768 bytes) and the video mode.
    void (*show_frame)(std::uint64_t n, const byte* video_memory, const byte* dac, byte mode);
    // Appends the key bytes due at retrace n.
    void (*collect_keys)(std::uint64_t n, std::vector<byte>& bytes);
    bool (*keys_can_come)();
};
