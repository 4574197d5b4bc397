// What the page's canvas is handed: the rectangle of a frame that changed since the one before,
// and the frame's RGBA pixels, converted again only there.
#include "host/output/rgba_frame.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

struct test_frame {
    std::vector<byte> pixels = std::vector<byte>(frame_pixels);
    std::vector<byte> dac = std::vector<byte>(dac_bytes);
    test_frame() {
        for (std::size_t p = 0; p < frame_pixels; ++p) pixels[p] = byte(p * 7 % 251);
        for (std::size_t i = 0; i < dac_bytes; ++i) dac[i] = byte(i * 5 % 64);
    }
    byte& at(int x, int y) { return pixels[std::size_t(y) * frame_width + std::size_t(x)]; }
};

// Every pixel of `rgba` is the frame's colour, as the host shows it, and opaque.
void expect_shows(const rgba_frame& rgba, const test_frame& f, const char* when) {
    std::vector<byte> rgb(rgb_frame_bytes);
    frame_to_rgb(f.pixels.data(), f.dac.data(), rgb.data());
    int wrong = 0;
    for (std::size_t p = 0; p < frame_pixels; ++p) {
        const byte* shown = rgba.data() + 4 * p;
        wrong += shown[0] != rgb[3 * p] || shown[1] != rgb[3 * p + 1] ||
                 shown[2] != rgb[3 * p + 2] || shown[3] != 255;
    }
    EXPECT_EQ(wrong, 0) << when << ": pixels not showing the frame's colour";
}

constexpr frame_rect whole{0, 0, frame_width, frame_height};

TEST(RgbaFrame, TheFirstFrameIsChangedWholeAndAnUnchangedOneNotAtAll) {
    rgba_frame rgba;
    test_frame f;
    EXPECT_EQ(rgba.update(f.pixels.data(), f.dac.data()), whole);
    expect_shows(rgba, f, "first frame");
    frame_rect again = rgba.update(f.pixels.data(), f.dac.data());
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(again, frame_rect{});
    expect_shows(rgba, f, "the same frame again");
}

// Pixels changed in each place a rectangle's edge can lie: the rectangle is the smallest that
// holds them all, whatever lies between them.
TEST(RgbaFrame, TheRectangleIsTheSmallestHoldingEveryChangedPixel) {
    const struct {
        const char* what;
        std::vector<std::pair<int, int>> changed;
        frame_rect rect;
    } cases[] = {
        {"one pixel", {{100, 50}}, {100, 50, 1, 1}},
        {"the top left corner", {{0, 0}}, {0, 0, 1, 1}},
        {"the bottom right corner", {{319, 199}}, {319, 199, 1, 1}},
        {"two corners", {{319, 0}, {0, 199}}, whole},
        {"a sprite's edges", {{161, 101}, {192, 131}, {170, 120}}, {161, 101, 32, 31}},
        {"two rows far apart, unchanged rows between", {{10, 3}, {12, 190}}, {10, 3, 3, 188}},
        // The row furthest left and the row furthest right are neither the top nor the bottom.
        {"widest in the middle rows", {{50, 20}, {5, 30}, {300, 40}, {60, 60}}, {5, 20, 296, 41}},
        {"a whole row", {{0, 77}, {319, 77}}, {0, 77, 320, 1}},
        {"a whole column", {{33, 0}, {33, 199}}, {33, 0, 1, 200}},
    };
    for (const auto& c : cases) {
        rgba_frame rgba;
        test_frame f;
        rgba.update(f.pixels.data(), f.dac.data());
        for (auto [x, y] : c.changed) ++f.at(x, y);
        EXPECT_EQ(rgba.update(f.pixels.data(), f.dac.data()), c.rect) << c.what;
        expect_shows(rgba, f, c.what);
        EXPECT_TRUE(rgba.update(f.pixels.data(), f.dac.data()).empty()) << c.what << ", again";
    }
}

// Each frame is compared with the one before it, not with the first: a pixel changed back is a
// change again, and one changed earlier is not one any more.
TEST(RgbaFrame, EachFrameIsComparedWithTheOneBefore) {
    rgba_frame rgba;
    test_frame f;
    rgba.update(f.pixels.data(), f.dac.data());
    ++f.at(10, 10);
    EXPECT_EQ(rgba.update(f.pixels.data(), f.dac.data()), (frame_rect{10, 10, 1, 1}));
    --f.at(10, 10);
    ++f.at(200, 150);
    EXPECT_EQ(rgba.update(f.pixels.data(), f.dac.data()), (frame_rect{10, 10, 191, 141}));
    ++f.at(201, 150);
    EXPECT_EQ(rgba.update(f.pixels.data(), f.dac.data()), (frame_rect{201, 150, 1, 1}));
    expect_shows(rgba, f, "after three changes");
}

// Any pixel's colour may change with the DAC: every pixel is converted again, with the new
// colours, though no index changed.
TEST(RgbaFrame, ADacChangeChangesTheWholeFrame) {
    rgba_frame rgba;
    test_frame f;
    rgba.update(f.pixels.data(), f.dac.data());
    for (std::size_t e = 0; e < 3; ++e) f.dac[3 * f.pixels[0] + e] ^= 0x15;
    EXPECT_EQ(rgba.update(f.pixels.data(), f.dac.data()), whole);
    expect_shows(rgba, f, "a new DAC entry");
    // One of the last entry's components, in the DAC's last byte.
    f.dac[dac_bytes - 1] ^= 1;
    EXPECT_EQ(rgba.update(f.pixels.data(), f.dac.data()), whole);
    expect_shows(rgba, f, "the last DAC byte");
    EXPECT_TRUE(rgba.update(f.pixels.data(), f.dac.data()).empty());
    // A new DAC and new pixels at once.
    ++f.at(5, 5);
    f.dac[0] ^= 1;
    EXPECT_EQ(rgba.update(f.pixels.data(), f.dac.data()), whole);
    expect_shows(rgba, f, "a new DAC with new pixels");
}

// Nothing outside the rectangle is written: one pixel changed changes its own colour bytes only.
TEST(RgbaFrame, PixelsOutsideTheRectangleAreLeftAsTheyWere) {
    rgba_frame rgba;
    test_frame f;
    rgba.update(f.pixels.data(), f.dac.data());
    std::vector<byte> before(rgba.data(), rgba.data() + rgba_frame_bytes);
    f.at(150, 100) = byte(f.at(150, 100) + 1);
    frame_rect r = rgba.update(f.pixels.data(), f.dac.data());
    ASSERT_EQ(r, (frame_rect{150, 100, 1, 1}));
    int changed = 0;
    for (std::size_t b = 0; b < rgba_frame_bytes; ++b) changed += rgba.data()[b] != before[b];
    EXPECT_GE(changed, 1);
    EXPECT_LE(changed, 3);
    expect_shows(rgba, f, "one pixel changed");
}

} // namespace
