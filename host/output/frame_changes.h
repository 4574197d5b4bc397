// What of a frame differs from the frame drawn last, for a display that redraws only that: the
// smallest rectangle holding every pixel whose palette index changed. When the DAC changed, any
// pixel's colour may have, so the whole frame counts as changed, as it does for the first frame.
#pragma once
#include "host/output/frame.h"
#include "platform/types.h"
#include <vector>

// Frame pixels [x, x + width) x [y, y + height); empty (width 0) when nothing changed.
struct frame_rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width == 0; }
    bool operator==(const frame_rect&) const = default;
};

class frame_changes {
public:
    // Compares the frame (frame_pixels indices, dac_bytes DAC) with the one given last, and
    // keeps this one as the last. The first call returns the whole frame.
    frame_rect update(const byte* pixels, const byte* dac);

private:
    std::vector<byte> last_; // indices then DAC of the frame given last; empty: none
};
