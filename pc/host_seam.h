// What the PC needs of the machine it runs on, and nothing more: a frame to show, the key bytes
// that arrive, and whether any can still arrive. The host (host/) fills this in and hands it to
// machine_reset; the PC never includes the host and never asks it for the time: the PC keeps
// its own clock, and a host that shows the frames paces them to real time itself.
#pragma once
#include "platform/types.h"
#include <cstdint>
#include <vector>

// Mode 13h refreshes at 70.086 Hz: the start of a retrace, and a frame shown, every
// frame_period_ns of the PC's time.
constexpr std::uint64_t frame_period_ns = 14268185;

struct host_seam {
    // At the start of retrace n: video memory (64 KiB), the DAC (768 bytes) and the video mode.
    void (*show_frame)(std::uint64_t n, const byte* video_memory, const byte* dac, byte mode);
    // Appends the key bytes due at retrace n.
    void (*collect_keys)(std::uint64_t n, std::vector<byte>& bytes);
    bool (*keys_can_come)();
};
