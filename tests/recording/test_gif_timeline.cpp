// The GIF recording's timing and merging table (host/gif_recorder.h), frames in, images out:
// retrace n starts at round((n - 1) x 1.4268185) hundredths, so retraces 1..15 start at 0 1 3 4
// 6 7 9 10 11 13 14 16 17 19 20.
#include "host/output/frame.h"
#include "host/output/gif_recorder.h"
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace {

struct image_out {
    int left, top, width, height;
    unsigned delay_cs;
    bool own_palette;
    gif_picture picture;
};

struct recording {
    std::vector<image_out> images;
    gif_timeline timeline{[this](const gif_image& i) {
        images.push_back({i.left, i.top, i.width, i.height, i.delay_cs, i.own_palette,
                          gif_picture(i.picture, i.picture + frame_pixels + dac_bytes)});
    }};
    void add(std::uint64_t n, const gif_picture& p) {
        timeline.add(n, p.data(), p.data() + frame_pixels);
    }
    unsigned total() const {
        unsigned t = 0;
        for (const image_out& i : images) t += i.delay_cs;
        return t;
    }
};

// A picture of colour 0 everywhere but the pixels given, in colour 1; entry 1 of the DAC is
// white, the rest black.
gif_picture picture(std::initializer_list<std::pair<int, int>> set = {}) {
    gif_picture p(frame_pixels + dac_bytes, 0);
    for (auto [x, y] : set) p[std::size_t(x + frame_width * y)] = 1;
    std::memset(&p[frame_pixels + 3], 63, 3);
    return p;
}

gif_picture with_dac_entry(gif_picture p, int entry, byte value) {
    std::memset(&p[frame_pixels + 3 * std::size_t(entry)], value, 3);
    return p;
}

double exact_cs(std::uint64_t first, std::uint64_t after_last) {
    return double(after_last - first) * 14268185.0 / 1e7;
}

TEST(GifTimeline, RetraceTimesRoundEachStartNotTheDifferences) {
    const unsigned starts[] = {0, 1, 3, 4, 6, 7, 9, 10, 11, 13, 14, 16, 17, 19, 20};
    for (unsigned n = 1; n <= 15; ++n) EXPECT_EQ(gif_time_cs(1, n), starts[n - 1]) << n;
    EXPECT_EQ(gif_time_cs(100, 100 + 70086), 100000u); // 70086 frames: 1000.0 s
}

// A sprite pixel moving one column every retrace: frames less than 2 hundredths after an
// image's start merge into it, the later picture winning, its rectangle covering the pixel's old
// and new places. The last retrace's change, 1 hundredth before the rounded end, merges into
// the image before, which is too short to give it a hundredth.
TEST(GifTimeline, ChangesEveryRetraceMergeIntoImagesOfAtLeastTwoHundredths) {
    recording r;
    for (int n = 1; n <= 10; ++n) r.add(std::uint64_t(n), picture({{n, 5}}));
    r.timeline.finish();
    // clang-format off
    const struct { unsigned delay; int shows, left, width; } want[] = {
        {3, 2, 0, 320},  // retraces 1-2 from 0
        {3, 4, 2, 3},    // 3-4 from 3: the pixel left column 2, now in column 4
        {3, 6, 4, 3},    // 5-6 from 6
        {2, 8, 6, 3},    // 7-8 from 9
        {3, 10, 8, 3},   // 9 from 11, and 10 (from 13, to the end at 14)
    };
    // clang-format on
    ASSERT_EQ(r.images.size(), std::size(want));
    for (std::size_t k = 0; k < std::size(want); ++k) {
        SCOPED_TRACE(k);
        const image_out& i = r.images[k];
        EXPECT_EQ(i.delay_cs, want[k].delay);
        EXPECT_EQ(i.picture, picture({{want[k].shows, 5}}));
        EXPECT_EQ(i.left, want[k].left);
        EXPECT_EQ(i.width, want[k].width);
        EXPECT_EQ(i.top, k == 0 ? 0 : 5);
        EXPECT_EQ(i.height, k == 0 ? 200 : 1);
        EXPECT_FALSE(i.own_palette);
    }
    EXPECT_EQ(r.total(), 14u);
    EXPECT_LE(std::abs(r.total() - exact_cs(1, 11)), 1.0);
}

TEST(GifTimeline, UnchangedFramesLengthenTheImageBefore) {
    recording r;
    for (int n = 1; n <= 20; ++n) r.add(std::uint64_t(n), picture({{7, 7}}));
    for (int n = 21; n <= 30; ++n) r.add(std::uint64_t(n), picture({{7, 7}, {300, 150}}));
    r.timeline.finish();
    ASSERT_EQ(r.images.size(), 2u);
    EXPECT_EQ(r.images[0].delay_cs, 29u); // 20 retraces: 28.5
    EXPECT_EQ(r.images[1].delay_cs, 14u); // to 30 retraces: 42.8, rounded 43
    EXPECT_EQ(
        (std::vector{r.images[1].left, r.images[1].top, r.images[1].width, r.images[1].height}),
        (std::vector{300, 150, 1, 1}));
    EXPECT_EQ(r.images[1].picture, picture({{7, 7}, {300, 150}}));

    // A change at the last retrace, 1 hundredth before the rounded end (13 and 14), after a
    // long image: it starts a hundredth early.
    recording late;
    for (int n = 1; n <= 10; ++n) late.add(std::uint64_t(n), picture({{n == 10 ? 8 : 7, 7}}));
    late.timeline.finish();
    ASSERT_EQ(late.images.size(), 2u);
    EXPECT_EQ(late.images[0].delay_cs, 12u);
    EXPECT_EQ(late.images[1].delay_cs, 2u);
}

// A change undone within 2 hundredths: the image it began vanishes, the one before goes on.
TEST(GifTimeline, AChangeUndoneWithinAMergeLeavesNoImage) {
    recording r;
    for (int n = 1; n <= 15; ++n) r.add(std::uint64_t(n), n == 8 ? picture({{1, 1}}) : picture());
    r.timeline.finish();
    ASSERT_EQ(r.images.size(), 1u);
    EXPECT_EQ(r.images[0].delay_cs, 21u); // 15 retraces: 21.4
    EXPECT_EQ(r.images[0].picture, picture());
}

// The DAC: an image carries its own colour table only while the DAC differs from the first
// image's; a DAC change no pixel shows is no change.
TEST(GifTimeline, OwnColourTableOnlyWhileTheDacDiffers) {
    recording r;
    gif_picture first = picture({{10, 10}});
    gif_picture faded = with_dac_entry(first, 1, 40);    // the pixel's colour dims
    gif_picture unseen = with_dac_entry(first, 200, 17); // an entry no pixel uses
    gif_picture dark = with_dac_entry(first, 0, 20);     // the background: every pixel
    const gif_picture* frames[] = {&first, &first, &unseen, &unseen, &faded, &faded,
                                   &faded, &first, &first,  &first,  &dark,  &dark};
    for (std::size_t n = 0; n < std::size(frames); ++n) r.add(n + 1, *frames[n]);
    r.timeline.finish();
    ASSERT_EQ(r.images.size(), 4u);
    EXPECT_FALSE(r.images[0].own_palette);
    EXPECT_EQ(r.images[0].delay_cs, 6u); // retraces 1-4: the unseen change added nothing
    EXPECT_TRUE(r.images[1].own_palette);
    EXPECT_EQ(r.images[1].picture, faded);
    EXPECT_EQ((std::vector{r.images[1].left, r.images[1].top, r.images[1].width}),
              (std::vector{10, 10, 1}));
    EXPECT_FALSE(r.images[2].own_palette); // back to the first DAC
    EXPECT_TRUE(r.images[3].own_palette);
    EXPECT_EQ((std::vector{r.images[3].width, r.images[3].height}), (std::vector{320, 200}));
}

TEST(GifTimeline, OneRetraceAndNoRetraceAtAll) {
    recording one;
    one.add(42, picture());
    one.timeline.finish();
    ASSERT_EQ(one.images.size(), 1u);
    EXPECT_EQ(one.images[0].delay_cs, 2u); // 1.4 hundredths, made 2
    EXPECT_EQ(one.timeline.first_retrace(), 42u);

    recording none;
    none.timeline.finish();
    EXPECT_TRUE(none.images.empty());
    EXPECT_FALSE(none.timeline.started());
}

// A still picture for longer than a delay can say (655.35 s): the same pixel drawn again holds
// the rest, no delay under 2 and none lost, also where the rest would be 1 hundredth.
TEST(GifTimeline, PausesLongerThanOneDelayAreSplit) {
    // From retrace 3 (3 hundredths): to retrace 45935, 65536 later; to 137794, 196603 later
    // (3 x 65535 - 2); to 100002, 142680 later.
    for (std::uint64_t later :
         {std::uint64_t(45'935), std::uint64_t(137'794), std::uint64_t(100'002)}) {
        SCOPED_TRACE(later);
        recording r;
        r.add(1, picture());
        r.add(3, picture({{5, 5}}));
        r.add(later, picture({{0, 0}}));
        r.add(later + 5, picture({{0, 0}}));
        r.timeline.finish();
        ASSERT_GE(r.images.size(), 4u);
        EXPECT_EQ(r.images[0].delay_cs, 3u);
        unsigned pause = 0;
        for (std::size_t k = 1; k + 1 < r.images.size(); ++k) {
            EXPECT_GE(r.images[k].delay_cs, 2u);
            EXPECT_EQ(r.images[k].picture, picture({{5, 5}}));
            pause += r.images[k].delay_cs;
        }
        EXPECT_EQ(pause, gif_time_cs(1, later) - 3);
        EXPECT_EQ(r.images.back().picture, picture({{0, 0}}));
    }
}

// Long runs of random changes and pauses: every image is the last frame before its end, no
// delay is under 2, consecutive images differ, and the total is the run's length within one
// hundredth.
TEST(GifTimeline, RandomRunsKeepTheTimingRules) {
    std::mt19937 random(16);
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        recording r;
        std::uint64_t first = 1 + random() % 1000, n = first, changes = 0;
        std::vector<std::pair<unsigned, gif_picture>> frames; // start time, picture
        unsigned count = 50 + random() % 400;
        gif_picture p = picture();
        for (unsigned i = 0; i < count; ++i, ++n) {
            if (random() % 3 == 0) {
                p[random() % frame_pixels] = 1;
                p[frame_pixels + 3 * 2] = byte(++changes % 64); // entry 2: colour of nothing
            }
            r.add(n, p);
            frames.emplace_back(unsigned(gif_time_cs(first, n)), p);
        }
        r.timeline.finish();
        EXPECT_LE(std::abs(r.total() - exact_cs(first, n)), 1.0);
        unsigned start = 0;
        for (std::size_t k = 0; k < r.images.size(); ++k) {
            const image_out& image = r.images[k];
            EXPECT_GE(image.delay_cs, 2u);
            unsigned end = start + image.delay_cs;
            const gif_picture* last = nullptr;
            for (const auto& [t, f] : frames) {
                if (t < end) last = &f;
            }
            ASSERT_NE(last, nullptr);
            EXPECT_TRUE(std::equal(image.picture.begin(), image.picture.begin() + frame_pixels,
                                   last->begin()))
                << "image " << k;
            if (k > 0) {
                EXPECT_NE(image.picture, r.images[k - 1].picture);
            }
            start = end;
        }
    }
}

} // namespace
