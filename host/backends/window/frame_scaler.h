// The frame in a window: it keeps the 4:3 shape of the monitor it was drawn for (320x200 shown
// as 320x240 would be), as large as the window allows, centred, the rest black; each window pixel
// shows the frame pixel under its centre (nearest-pixel sampling).
#pragma once
#include "host/output/frame.h"
#include "platform/types.h"
#include <cstdint>
#include <vector>

// Where the frame lands in a window of window_width x window_height pixels: the largest 4:3
// rectangle that fits, centred (an odd pixel left over goes to the right or bottom bar).
struct frame_view {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const frame_view&) const = default;
};
frame_view fit_frame(int window_width, int window_height);

// The frame column (row) that column dx (row dy) of a view `size` pixels wide (high) shows.
constexpr int frame_column_at(int dx, int size) {
    return int((std::int64_t(2 * dx + 1) * frame_width) / (2 * std::int64_t(size)));
}
constexpr int frame_row_at(int dy, int size) {
    return int((std::int64_t(2 * dy + 1) * frame_height) / (2 * std::int64_t(size)));
}

// Window rows [y, y + height) that a draw wrote.
struct row_band {
    int y, height;
};

// Scales frames into a window's pixels (2 or 4 bytes each), writing only the window rows whose
// frame row changed since the frame it drew last, or everything (the black bars too) after
// set_target or redraw_all. The column and row maps are worked out once per window size.
class frame_scaler {
public:
    // pitch: bytes from one window row to the next. Returns false for an unusable target
    // (no pixels, or bytes_per_pixel other than 2 and 4); nothing is drawn until a good one.
    bool set_target(int width, int height, int bytes_per_pixel, int pitch);
    void redraw_all() { everything_ = true; }
    const frame_view& view() const { return view_; }

    // palette: each of the 256 colours as a pixel value of the target; `palette_changed` says
    // whether it differs from the previous draw's (then every frame row is written). `target`
    // points at window pixel (0, 0). Fills `bands` with the rows written, top to bottom, merged
    // where they touch; none when the frame is the one drawn last.
    void draw(const byte* pixels, const std::uint32_t* palette, bool palette_changed, byte* target,
              std::vector<row_band>& bands);

private:
    template <typename Pixel>
    void write_row(const byte* source_row, const std::uint32_t* palette, byte* out) const;

    int width_ = 0, height_ = 0, bytes_per_pixel_ = 0, pitch_ = 0;
    frame_view view_;
    std::vector<int> column_map_; // per view column: the frame column
    std::vector<int> row_map_;    // per view row: the frame row
    std::vector<byte> drawn_;     // the frame last drawn
    bool everything_ = true;
};
