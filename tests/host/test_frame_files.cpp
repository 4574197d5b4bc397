// The capture files and the palette lookup that every shown frame goes through.
#include "host/output/capture.h"
#include "host/output/frame.h"
#include "host/core/host_error.h"
#include "tests/support/test_support.h"
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

namespace {

// A mode 13h frame of 64000 palette indexes and 768 DAC bytes for 256 colours. Both follow
// patterns, so swapped coordinates or a misplaced colour component tend to show up as a wrong
// byte.
struct test_frame {
    std::vector<byte> pixels = std::vector<byte>(64000);
    std::vector<byte> dac = std::vector<byte>(768);
    test_frame() {
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) pixels[std::size_t(x + 320 * y)] = byte(x ^ (y * 7));
        }
        // % 64 keeps each component within the DAC's 0 to 63. Index 78 starts at byte 234, where
        // 234 * 5 = 1170 leaves 18.
        for (int i = 0; i < 768; ++i) dac[std::size_t(i)] = byte((i * 5) % 64);
    }
};

TEST(DacExpansion, SixBitsSpreadOverTheFullRange) {
    // The expected values fit a shift left by two with the top two of the six bits copied below:
    // 16 gives 64 + 1 = 65, and 63 gives 252 + 3 = 255.
    const struct {
        byte in, out;
    } cases[] = {{0, 0}, {1, 4}, {16, 65}, {32, 130}, {62, 251}, {63, 255}};
    for (auto c : cases) EXPECT_EQ(expand_dac_component(c.in), c.out) << int(c.in);
    // The DAC keeps 6 bits; whatever is above them plays no part.
    EXPECT_EQ(expand_dac_component(0x40 | 63), 255);
    // A strict rise means no two DAC levels merge into one output value.
    for (int v = 1; v < 64; ++v) {
        EXPECT_GT(expand_dac_component(byte(v)), expand_dac_component(byte(v - 1)));
    }
}

TEST(DacExpansion, FrameToRgbLooksUpEachPixel) {
    test_frame f;
    std::vector<byte> rgb(rgb_frame_bytes);
    frame_to_rgb(f.pixels.data(), f.dac.data(), rgb.data());
    // The corners catch a wrong row stride. The inner point has p = 123 + 320 * 45 = 14523 and
    // index 64, so DAC bytes 192 to 194 have to land at RGB bytes 43569 to 43571.
    for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 199}, {319, 199}, {123, 45}}) {
        std::size_t p = std::size_t(x + 320 * y);
        byte index = f.pixels[p];
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(rgb[3 * p + std::size_t(c)],
                      expand_dac_component(f.dac[3 * std::size_t(index) + std::size_t(c)]))
                << x << "," << y << " component " << c;
        }
    }
}

TEST(CaptureFiles, NamesCarrySixDigitsOrMore) {
    EXPECT_EQ(frame_file_name(1, "raw"), "000001.raw");
    EXPECT_EQ(frame_file_name(999999, "png"), "999999.png");
    EXPECT_EQ(frame_file_name(1234567, "raw"), "1234567.raw");
}

TEST(CaptureFiles, RawFrameIsPixelsThenDac) {
    scratch_folder dir;
    test_frame f;
    write_raw_frame(dir.path() + "/000007.raw", f.pixels.data(), f.dac.data());
    EXPECT_EQ(std::filesystem::file_size(dir.path() + "/000007.raw"), 64768u);
    captured_frame back = load_frame(dir.path(), 7);
    EXPECT_EQ(back.pixels, f.pixels);
    EXPECT_EQ(back.dac, f.dac);
    // at() takes x first: (5, 3) holds 5 ^ 21 = 16, while swapped arguments would read 3 ^ 35 =
    // 32.
    EXPECT_EQ(back.at(5, 3), byte(5 ^ 21));
}

TEST(CaptureFiles, PngFrameIs320x200Rgb) {
    scratch_folder dir;
    test_frame f;
    std::vector<byte> rgb(rgb_frame_bytes);
    frame_to_rgb(f.pixels.data(), f.dac.data(), rgb.data());
    std::string path = dir.path() + "/000001.png";
    write_png_frame(path, rgb.data());

    png_image image;
    // libpng's simplified reader needs a zeroed structure with its version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 200u);
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it: 320 * 200 * 3 = 192000 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<byte> back(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr)) << image.message;
    EXPECT_EQ(back, rgb);
}

TEST(CaptureFiles, UnwritablePlacesAreReportedByName) {
    scratch_folder dir;
    test_frame f;
    std::string missing = dir.path() + "/no/such/000001.raw";
    try {
        write_raw_frame(missing, f.pixels.data(), f.dac.data());
        FAIL() << "no error";
    } catch (const host_error& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    EXPECT_THROW(write_png_frame(missing, f.pixels.data()), host_error);
    // An output folder is made when missing; a plain file in its place is refused.
    EXPECT_NO_THROW(prepare_output_dir(dir.path() + "/frames", "VGAKIT_CAPTURE"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/frames"));
    write_raw_frame(dir.path() + "/file", f.pixels.data(), f.dac.data());
    EXPECT_THROW(prepare_output_dir(dir.path() + "/file", "VGAKIT_PNG"), host_error);
}

} // namespace

namespace {

// The window's keys' files take the first free name and never replace a file; a name that is
// no plain file (a device) is written in place, never replaced by a file of the same name.
TEST(OutputFiles, FreshNamesNeverReplaceAFileAndDevicesAreWrittenInPlace) {
    scratch_folder dir;
    test_frame f;
    std::vector<byte> rgb(rgb_frame_bytes);
    frame_to_rgb(f.pixels.data(), f.dac.data(), rgb.data());
    dir.write_text("vgakit-000007.png", "someone's picture");
    std::string first = write_png_frame(dir.file("vgakit-000007.png"), rgb.data(),
                                        output_file::kind::fresh);
    // The plain name and the -1 name are both taken by now, so the search goes on to -2. The
    // returned path tells the caller which name was used.
    std::string second = write_png_frame(dir.file("vgakit-000007.png"), rgb.data(),
                                         output_file::kind::fresh);
    EXPECT_EQ(first, dir.file("vgakit-000007-1.png"));
    EXPECT_EQ(second, dir.file("vgakit-000007-2.png"));
    EXPECT_EQ(read_file(dir.file("vgakit-000007.png")), "someone's picture");

    write_raw_frame("/dev/null", f.pixels.data(), f.dac.data());
    struct stat st;
    // A writer that renames a finished file over its target would leave a plain file here, so the
    // node type is checked afterwards.
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

} // namespace
