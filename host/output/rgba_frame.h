// A frame as a canvas takes it: 320x200 pixels of four bytes each, red, green, blue and 255
// (opaque), row by row from the top left. Each update converts only the part of the frame that
// changed since the update before (frame_changes.h) and says which part that was, so that a
// display can hand on just that.
#pragma once
#include "host/output/frame.h"
#include "host/output/frame_changes.h"
#include "platform/types.h"
#include <array>
#include <vector>

constexpr std::size_t rgba_frame_bytes = frame_pixels * 4;

class rgba_frame {
public:
    // Brings the pixels up to date with the frame (frame_pixels indices, dac_bytes DAC) and
    // returns the rectangle that changed: empty when none did, the whole frame at the first
    // update and whenever the DAC changed.
    frame_rect update(const byte* pixels, const byte* dac);
    const byte* data() const { return rgba_.data(); }

private:
    frame_changes changes_;
    std::array<byte, 256 * 4> palette_{}; // the DAC as RGBA, for the frame last converted
    std::vector<byte> rgba_ = std::vector<byte>(rgba_frame_bytes);
};
