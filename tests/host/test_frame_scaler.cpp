// How the window shows a frame: the 4:3 view in the window, the nearest-pixel maps, and the
// scaler that writes only the window rows whose frame row changed.
#include "host/backends/window/frame_scaler.h"
#include <cstring>
#include <gtest/gtest.h>
#include <tuple>

namespace {

// The tighter side sets the size and the rest is split into bars, an odd pixel going right or
// below. 1280x1024 is bound by its width: 1280 * 3 / 4 = 960 rows, and the 64 left over put the
// view at y 32. At 1001x600 the view is 800 wide and 201 / 2 rounds down to 100.
TEST(FrameView, LargestFourByThreeRectangleCentred) {
    const struct {
        int w, h;
        frame_view view;
    } cases[] = {
        {960, 720, {0, 0, 960, 720}},     {320, 240, {0, 0, 320, 240}},
        {1280, 1024, {0, 32, 1280, 960}}, {1280, 720, {160, 0, 960, 720}},
        {1001, 600, {100, 0, 800, 600}},  {100, 1000, {0, 462, 100, 75}},
        {321, 240, {0, 0, 320, 240}},     {0, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        frame_view v = fit_frame(c.w, c.h);
        EXPECT_EQ(v, c.view) << c.w << "x" << c.h << ": " << v.x << "," << v.y << " " << v.width
                             << "x" << v.height;
    }
}

TEST(FrameView, EachWindowPixelShowsTheFramePixelUnderItsCentre) {
    EXPECT_EQ(frame_column_at(0, 960), 0);
    EXPECT_EQ(frame_column_at(959, 960), 319);
    EXPECT_EQ(frame_column_at(5, 960), 1);
    EXPECT_EQ(frame_row_at(0, 720), 0);
    EXPECT_EQ(frame_row_at(3, 720), 0); // 3.5 window rows to a frame row: centre 3.5 * 200/720
    EXPECT_EQ(frame_row_at(4, 720), 1);
    EXPECT_EQ(frame_row_at(719, 720), 199);
    EXPECT_EQ(frame_row_at(1, 240), 1); // centre 1.5 * 200/240 = 1.25
    EXPECT_EQ(frame_row_at(5, 240), 4); // 5.5 * 200/240 = 4.58: row 5 is skipped at 240
    // At any size from the frame's up, every frame column and row shows, in order.
    for (int size : {320, 321, 640, 959, 960, 1280, 3200}) {
        // Starting at -1, stepping by at most one and ending at 319 forces the loop through each
        // column in turn.
        int last = -1;
        for (int d = 0; d < size; ++d) {
            int c = frame_column_at(d, size);
            ASSERT_TRUE(c == last || c == last + 1) << size << " " << d;
            last = c;
        }
        EXPECT_EQ(last, 319) << size;
    }
    for (int size : {200, 240, 720, 1023, 1024}) {
        int last = -1;
        for (int d = 0; d < size; ++d) {
            int r = frame_row_at(d, size);
            ASSERT_TRUE(r == last || r == last + 1) << size << " " << d;
            last = r;
        }
        EXPECT_EQ(last, 199) << size;
    }
}

// A window of pixels with guard bytes past each row's end (the pitch) and after the last row.
struct test_window {
    // w and h count pixels, bpp and pitch count bytes. pitch is declared before bytes because
    // members are initialised in that order and the buffer's size uses it.
    int w, h, bpp, pitch;
    std::vector<byte> bytes;
    test_window(int w_, int h_, int bpp_)
        : w(w_), h(h_), bpp(bpp_), pitch(w_ * bpp_ + 12),
          bytes(std::size_t(pitch) * std::size_t(h_) + 16, 0xEE) {}
    // A two-byte pixel fills only part of v, so v starts at zero. On a little-endian machine the
    // pixel lands in the low half, where the masked palette value has its bits.
    std::uint32_t at(int x, int y) const {
        std::uint32_t v = 0;
        std::memcpy(&v, &bytes[std::size_t(y) * std::size_t(pitch) + std::size_t(x * bpp)],
                    std::size_t(bpp));
        return v;
    }
};

std::vector<byte> test_frame(int seed) {
    std::vector<byte> f(frame_pixels);
    for (int y = 0; y < frame_height; ++y) {
        for (int x = 0; x < frame_width; ++x)
            f[std::size_t(x + 320 * y)] = byte(x * 3 + y * 7 + seed);
    }
    return f;
}

// The low byte is the index, so the entries differ even when cut to 16 bits, and 0x8000 keeps them
// apart from the 0 of the black bars. The tag sits above those 16 bits and changes only four-byte
// pixels.
std::vector<std::uint32_t> test_palette(std::uint32_t tag) {
    std::vector<std::uint32_t> p(256);
    for (std::uint32_t i = 0; i < 256; ++i) p[i] = tag | (i * 0x0101u) | 0x8000u;
    return p;
}

// The whole window against the frame as it should show, bars black; the guard bytes intact.
void expect_window_shows(const test_window& win, const std::vector<byte>& frame,
                         const std::vector<std::uint32_t>& palette) {
    // The expected pixels come from the mapping functions tested above, so what is checked here is
    // the drawing. A failed ASSERT leaves only this function, and the calling test goes on.
    frame_view v = fit_frame(win.w, win.h);
    std::uint32_t mask = win.bpp == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    for (int y = 0; y < win.h; ++y) {
        for (int x = 0; x < win.w; ++x) {
            bool inside = x >= v.x && x < v.x + v.width && y >= v.y && y < v.y + v.height;
            std::uint32_t want = 0;
            if (inside) {
                int fx = frame_column_at(x - v.x, v.width), fy = frame_row_at(y - v.y, v.height);
                want = palette[frame[std::size_t(fx + 320 * fy)]] & mask;
            }
            ASSERT_EQ(win.at(x, y), want) << "window pixel " << x << "," << y;
        }
        for (int g = win.w * win.bpp; g < win.pitch; ++g) {
            ASSERT_EQ(win.bytes[std::size_t(y * win.pitch + g)], 0xEE) << "past row " << y;
        }
    }
    for (std::size_t g = std::size_t(win.pitch) * std::size_t(win.h); g < win.bytes.size(); ++g) {
        ASSERT_EQ(win.bytes[g], 0xEE) << "past the last row";
    }
}

TEST(FrameScaler, DrawsTheWholeWindowFirstThenOnlyChangedRows) {
    for (auto [w, h, bpp] : {std::tuple{960, 720, 4},
                             {1280, 1024, 4},
                             {1001, 600, 2},
                             {100, 1000, 4},
                             {320, 240, 2}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bpp));
        test_window win(w, h, bpp);
        // One scaler and one window live through all five draws of a size, because each step
        // builds on the frame last drawn and the pixels already there.
        frame_scaler scaler;
        ASSERT_TRUE(scaler.set_target(w, h, bpp, win.pitch));
        frame_view v = scaler.view();
        std::vector<byte> frame = test_frame(0);
        std::vector<std::uint32_t> palette = test_palette(0x110000);
        std::vector<row_band> bands;

        scaler.draw(frame.data(), palette.data(), true, win.bytes.data(), bands);
        ASSERT_EQ(bands.size(), 1u);
        EXPECT_EQ(bands[0].y, 0);
        EXPECT_EQ(bands[0].height, h);
        expect_window_shows(win, frame, palette);

        scaler.draw(frame.data(), palette.data(), false, win.bytes.data(), bands);
        EXPECT_TRUE(bands.empty()) << "an unchanged frame was drawn again";

        // Frame rows 10 and 11 and 150 change: exactly the window rows showing them are
        // written, in two bands.
        for (int y : {10, 11, 150}) frame[std::size_t(5 + 320 * y)] ^= 0x55;
        scaler.draw(frame.data(), palette.data(), false, win.bytes.data(), bands);
        // Worked out from the mapping: at 960x720, frame rows 10 and 11 cover window rows 36 to
        // 42, and frame row 150 covers 540 to 543.
        std::vector<int> want_rows;
        for (int dy = 0; dy < v.height; ++dy) {
            int fy = frame_row_at(dy, v.height);
            if (fy == 10 || fy == 11 || fy == 150) want_rows.push_back(v.y + dy);
        }
        std::vector<int> got_rows;
        for (const row_band& b : bands) {
            for (int y = b.y; y < b.y + b.height; ++y) got_rows.push_back(y);
        }
        EXPECT_EQ(got_rows, want_rows);
        for (std::size_t i = 1; i < bands.size(); ++i) { // merged where they touch
            EXPECT_LT(bands[i - 1].y + bands[i - 1].height, bands[i].y);
        }
        // A view lower than the frame leaves frame rows out. At 100x1000 it is 75 rows high: rows
        // 10 and 11 fall between two row centres (9.33 and 12), and only row 150 shows, which
        // makes a single band.
        if (v.height >= frame_height) {
            EXPECT_EQ(bands.size(), 2u);
        }
        expect_window_shows(win, frame, palette);

        // A new palette: every row of the view, the bars stay as they are.
        palette = test_palette(0x220000);
        scaler.draw(frame.data(), palette.data(), true, win.bytes.data(), bands);
        ASSERT_EQ(bands.size(), 1u);
        // Any index may have a new colour, so the unchanged frame is drawn again from the view's
        // top: y 32 and 960 rows at 1280x1024.
        EXPECT_EQ(bands[0].y, v.y);
        EXPECT_EQ(bands[0].height, v.height);
        expect_window_shows(win, frame, palette);

        // Asked to redraw (the window was exposed): everything, bars too, even if unchanged.
        std::memset(win.bytes.data(), 0x77, std::size_t(win.pitch) * std::size_t(h));
        // The fill above also ran over the guard bytes at each row's end. They go back to 0xEE, or
        // the check below would fail whatever the scaler did.
        for (int y = 0; y < h; ++y) {
            std::memset(&win.bytes[std::size_t(y * win.pitch + w * bpp)], 0xEE, 12);
        }
        scaler.redraw_all();
        scaler.draw(frame.data(), palette.data(), false, win.bytes.data(), bands);
        ASSERT_EQ(bands.size(), 1u);
        EXPECT_EQ(bands[0].height, h);
        expect_window_shows(win, frame, palette);
    }
}

TEST(FrameScaler, NewSizeRedrawsEverythingAndBadTargetsDrawNothing) {
    frame_scaler scaler;
    std::vector<byte> frame = test_frame(3);
    std::vector<std::uint32_t> palette = test_palette(0x330000);
    std::vector<row_band> bands;
    test_window small(320, 240, 4);
    ASSERT_TRUE(scaler.set_target(320, 240, 4, small.pitch));
    scaler.draw(frame.data(), palette.data(), true, small.bytes.data(), bands);

    test_window wide(700, 300, 4); // a non-4:3 shape: bars left and right
    ASSERT_TRUE(scaler.set_target(700, 300, 4, wide.pitch));
    // The frame and palette are the ones already drawn, so only the new target can cause this full
    // draw. The view is 400x300, with bars of 150 on each side.
    scaler.draw(frame.data(), palette.data(), false, wide.bytes.data(), bands);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].height, 300);
    expect_window_shows(wide, frame, palette);

    // Refused in turn: three and one bytes per pixel, no width, no height, and a pitch of 100
    // bytes where a row needs 320 * 4 = 1280.
    for (auto [w, h, bpp, pitch] : {std::tuple{320, 240, 3, 960},
                                    {320, 240, 1, 320},
                                    {0, 240, 4, 0},
                                    {320, 0, 4, 1280},
                                    {320, 240, 4, 100}}) {
        EXPECT_FALSE(scaler.set_target(w, h, bpp, pitch)) << w << "x" << h << "x" << bpp;
        // With a null buffer, a draw after a refused target must not write, even though a good
        // target was set before. On the first pass bands still holds the wide window's entry, so
        // it has to be emptied.
        scaler.draw(frame.data(), palette.data(), true, nullptr, bands);
        EXPECT_TRUE(bands.empty());
    }
}

} // namespace
