// Checks assets/sprite.pcx against the colour indices and palette that make_sprite_pcx meant to
// store (its --dump-indices file: 64000 indices, then the 768 palette bytes).
//
//   check_sprite_pcx layout PCX DUMP   header fields, row-wise coding, trailer, decoded pixels,
//                                      and the properties the demos rely on
//   check_sprite_pcx rgb RGB DUMP      an outside decoder's 8-bit RGB output, every pixel
//
// Prints one line per failure and exits 1 if there was any.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int width = 320;
constexpr int height = 200;
constexpr std::size_t pixel_count = width * height;

using Bytes = std::vector<std::uint8_t>;

int failures = 0;

void fail(const std::string& what) {
    std::printf("FAIL: %s\n", what.c_str());
    ++failures;
}

bool read_file(const char* path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(std::string("cannot open ") + path);
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

int get16(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

struct Intended {
    Bytes pixels;  // 64000 indices
    Bytes palette; // 768 bytes
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

bool read_intended(const char* path, Intended& in) {
    Bytes raw;
    if (!read_file(path, raw)) return false;
    if (raw.size() != pixel_count + 768) {
        fail("dump file has " + std::to_string(raw.size()) + " bytes, expected 64768");
        return false;
    }
    in.pixels.assign(raw.begin(), raw.begin() + pixel_count);
    in.palette.assign(raw.begin() + pixel_count, raw.end());
    return true;
}

void check_header(const Bytes& f) {
    struct Field {
        std::size_t offset;
        int size; // 1 or 2 bytes, little-endian
        int value;
        const char* name;
    };
    // clang-format off
    const Field fields[] = {
        {0, 1, 10, "manufacturer"},    {1, 1, 5, "version"},          {2, 1, 1, "encoding"},
        {3, 1, 8, "bits per pixel"},   {4, 2, 0, "xmin"},             {6, 2, 0, "ymin"},
        {8, 2, 319, "xmax"},           {10, 2, 199, "ymax"},          {64, 1, 0, "reserved"},
        {65, 1, 1, "planes"},          {66, 2, 320, "bytes per line"}, {68, 2, 1, "palette info"},
    };
    // clang-format on
    for (const Field& fd : fields) {
        const int got = fd.size == 1 ? f[fd.offset] : get16(f, fd.offset);
        if (got != fd.value)
            fail(std::string("header ") + fd.name + " is " + std::to_string(got) + ", expected " +
                 std::to_string(fd.value));
    }
    if (get16(f, 12) == 0 || get16(f, 14) == 0) fail("header resolution is zero");
    for (std::size_t i = 70; i < 128; ++i)
        if (f[i] != 0) {
            fail("header byte " + std::to_string(i) + " is not zero");
            break;
        }
}

// Decodes row by row and insists that every row ends exactly at a run boundary, that no run code
// carries a count of 0 (the two loaders of the kit disagree on that byte) and that the stream ends
// right at the palette marker.
void check_stream(const Bytes& f, const Intended& in) {
    const std::size_t trailer = f.size() - 769;
    std::size_t pos = 128;
    Bytes decoded;
    decoded.reserve(pixel_count);
    int literals = 0, runs = 0;
    for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < width) {
            if (pos >= trailer) {
                fail("pixel data ends in row " + std::to_string(y));
                return;
            }
            const std::uint8_t b = f[pos++];
            int count = 1;
            std::uint8_t colour = b;
            if (b >= 0xC0) {
                count = b & 0x3F;
                if (count == 0) {
                    fail("run code of length 0 at offset " + std::to_string(pos - 1));
                    return;
                }
                if (pos >= trailer) {
                    fail("run code without colour byte at offset " + std::to_string(pos - 1));
                    return;
                }
                colour = f[pos++];
                ++runs;
            } else {
                ++literals;
            }
            if (x + count > width) {
                fail("run crosses the end of row " + std::to_string(y));
                return;
            }
            decoded.insert(decoded.end(), static_cast<std::size_t>(count), colour);
            x += count;
        }
    }
    if (pos != trailer)
        fail(std::to_string(trailer - pos) +
             " bytes between the pixel data and the palette marker");
    if (f[trailer] != 12) fail("palette marker is " + std::to_string(f[trailer]) + ", expected 12");
    if (!std::equal(in.palette.begin(), in.palette.end(), f.begin() + trailer + 1))
        fail("palette differs from the intended one");
    for (std::size_t i = 0; i < pixel_count; ++i)
        if (decoded[i] != in.pixels[i]) {
            fail("decoded pixel (" + std::to_string(i % width) + ", " + std::to_string(i / width) +
                 ") is " + std::to_string(decoded[i]) + ", intended " +
                 std::to_string(in.pixels[i]));
            break;
        }
    if (literals == 0 || runs == 0) fail("pixel data lacks literal bytes or run codes");
}

// What the demos need from the picture: an opaque black index 0 only around the figure, a frame
// (row 0 and column 0) in colours the drawn cells never use, distinct bright outline colours, and
// colours of 192 and above somewhere so their run-code path is exercised.
void check_picture(const Intended& in) {
    const auto rgb = [&](int i) {
        return std::vector<int>{in.palette[3 * i], in.palette[3 * i + 1], in.palette[3 * i + 2]};
    };
    if (rgb(0) != std::vector<int>{0, 0, 0}) fail("palette entry 0 is not black");
    for (int i : {14, 15}) {
        const auto c = rgb(i);
        if (c[0] + c[1] + c[2] < 400) fail("palette entry " + std::to_string(i) + " is not bright");
    }
    const auto a = rgb(14), b = rgb(15);
    if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 96)
        fail("palette entries 14 and 15 are hard to tell apart");

    std::set<int> frame, drawn; // drawn: cells (1..32, 1..31), what the demos may show
    for (int i = 0; i <= 32; ++i) {
        frame.insert(in.at(i, 0));
        frame.insert(in.at(0, i));
    }
    for (int y = 1; y <= 31; ++y)
        for (int x = 1; x <= 32; ++x) drawn.insert(in.at(x, y));
    for (int c : frame)
        if (drawn.count(c))
            fail("frame colour " + std::to_string(c) + " also occurs in the sprite");
    if (!drawn.count(0) || drawn.size() < 4) fail("sprite lacks a figure on colour 0");
    for (int y = 1; y <= 31; ++y)
        if (in.at(32, y) == 0) fail("sprite column 32 has colour 0 at row " + std::to_string(y));

    bool high = false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int c = in.at(x, y);
            high = high || c >= 192;
            if (c == 0 && (x > 32 || y > 32)) {
                fail("colour 0 outside the sprite at (" + std::to_string(x) + ", " +
                     std::to_string(y) + ")");
                return;
            }
        }
    if (!high) fail("no colour of 192 or above in the picture");
}

void check_rgb(const Bytes& rgb, const Intended& in) {
    if (rgb.size() != pixel_count * 3) {
        fail("RGB output has " + std::to_string(rgb.size()) + " bytes, expected 192000");
        return;
    }
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < pixel_count; ++i) {
        const std::size_t p = 3 * std::size_t{in.pixels[i]};
        for (std::size_t k = 0; k < 3; ++k)
            if (rgb[3 * i + k] != in.palette[p + k]) {
                if (wrong == 0)
                    fail("pixel (" + std::to_string(i % width) + ", " + std::to_string(i / width) +
                         ") differs from palette entry " + std::to_string(in.pixels[i]));
                ++wrong;
                break;
            }
    }
    if (wrong > 1) fail(std::to_string(wrong) + " pixels differ in all");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::string(argv[1]) != "layout" && std::string(argv[1]) != "rgb")) {
        std::fprintf(stderr, "usage: check_sprite_pcx layout|rgb FILE DUMP\n");
        return 2;
    }
    Intended in;
    Bytes file;
    if (!read_intended(argv[3], in) || !read_file(argv[2], file)) return 1;
    if (std::string(argv[1]) == "rgb") {
        check_rgb(file, in);
    } else if (file.size() < 128 + 769) {
        fail("file too short: " + std::to_string(file.size()) + " bytes");
    } else {
        check_header(file);
        check_stream(file, in);
        check_picture(in);
    }
    return failures == 0 ? 0 : 1;
}
