// make_sprite_pcx: draws the kit's picture and writes it as a 320x200, 256-colour PCX file.
//
//   make_sprite_pcx OUT.pcx [--dump-indices FILE.raw]
//
// The picture is a landscape (sky, sun, clouds, two ranges of hills, a checkered plain) with the
// sprite in its top-left corner. Everything is computed with integer arithmetic from fixed
// numbers, so every run writes the same bytes on every machine. With --dump-indices the tool also
// writes the 64000 colour indices it meant to encode, row by row, followed by the 768-byte palette
// exactly as it appears in the file, so tests can check a decoder's output against the intent.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int width = 320;
constexpr int height = 200;

using Pixels = std::vector<std::uint8_t>;      // width * height colour indices, row-major
using Palette = std::array<std::uint8_t, 768>; // 256 entries of red, green, blue, 8 bits each
using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------------------------
// Palette layout. Index 0 is reserved for the transparent surround of the figure; the landscape
// never uses it, so a demo that treats 0 as transparent only ever sees through the sprite.

constexpr int c_transparent = 0;
// 1..13: the figure's own colours.
constexpr int c_outline = 1;
constexpr int c_body = 2;
constexpr int c_wing = 3;
constexpr int c_belly = 4;
constexpr int c_eye = 5;
constexpr int c_pupil = 6;
constexpr int c_beak = 7;
constexpr int c_beak_shade = 8;
constexpr int c_feet = 9;
constexpr int c_cheek = 10;
// 14 and 15 are what the demos outline their clip window with; they must stand out from
// everything else on the screen.
constexpr int c_window_a = 14;
constexpr int c_window_b = 15;
constexpr int sky_first = 16, sky_count = 64;
constexpr int far_hill_first = 80, far_hill_count = 16;
constexpr int near_hill_first = 96, near_hill_count = 16; // two interleaved 8-shade ramps
constexpr int sun_first = 112, sun_count = 16;
constexpr int cloud_first = 128, cloud_count = 16;
// Frame of the sprite cell block: colours that occur nowhere else in the picture.
constexpr int c_frame_left_top = 144; // row 0 and column 0: cut by every demo, drawn by none
constexpr int c_frame_right = 145;    // column 32: drawn only by the real-mode demos
constexpr int c_frame_bottom = 146;   // row 32: cut by the real-mode demos, drawn by none
constexpr int grey_first = 147, grey_count = 45; // unused by the picture, kept as a neutral ramp
// The plain is painted entirely in indices 192..255: those can only be stored as run codes,
// so every decoder that reads this file goes through that path on every ground row.
constexpr int light_tile_first = 192, light_tile_count = 32;
constexpr int dark_tile_first = 224, dark_tile_count = 32;

// The demos program the DAC with each byte shifted right by two. Storing v6 * 4 + v6 / 16 keeps
// that shift exact (the added part is below 4) while 63 still reaches a full 255 for other
// image programs.
std::uint8_t to_8bit(int v6) { return static_cast<std::uint8_t>(v6 * 4 + v6 / 16); }

void set_colour(Palette& pal, int index, int r6, int g6, int b6) {
    pal[3 * index + 0] = to_8bit(r6);
    pal[3 * index + 1] = to_8bit(g6);
    pal[3 * index + 2] = to_8bit(b6);
}

struct Rgb6 {
    int r, g, b;
};

// Linear blend from a to b, step of steps (0 gives a, steps gives b).
Rgb6 blend(Rgb6 a, Rgb6 b, int step, int steps) {
    return {a.r + (b.r - a.r) * step / steps, a.g + (b.g - a.g) * step / steps,
            a.b + (b.b - a.b) * step / steps};
}

void set_ramp(Palette& pal, int first, int count, Rgb6 from, Rgb6 to) {
    for (int i = 0; i < count; ++i) {
        Rgb6 c = blend(from, to, i, count - 1);
        set_colour(pal, first + i, c.r, c.g, c.b);
    }
}

Palette make_palette() {
    Palette pal{}; // entry 0 stays black
    set_colour(pal, c_outline, 6, 6, 16);
    set_colour(pal, c_body, 8, 28, 58);
    set_colour(pal, c_wing, 4, 14, 38);
    set_colour(pal, c_belly, 46, 56, 63);
    set_colour(pal, c_eye, 60, 60, 58);
    set_colour(pal, c_pupil, 2, 2, 4);
    set_colour(pal, c_beak, 63, 38, 0);
    set_colour(pal, c_beak_shade, 46, 20, 0);
    set_colour(pal, c_feet, 50, 32, 8);
    set_colour(pal, c_cheek, 63, 30, 42);
    set_colour(pal, 11, 32, 32, 32); // 11..13 spare, mid grey
    set_colour(pal, 12, 32, 32, 32);
    set_colour(pal, 13, 32, 32, 32);
    set_colour(pal, c_window_a, 63, 63, 0);  // yellow
    set_colour(pal, c_window_b, 63, 63, 63); // white

    // Sky: deep blue at the top, pale blue in the middle, a warm haze at the horizon.
    const Rgb6 zenith{2, 6, 26}, middle{18, 36, 58}, horizon{62, 46, 36};
    set_ramp(pal, sky_first, sky_count / 2, zenith, middle);
    set_ramp(pal, sky_first + sky_count / 2, sky_count / 2, middle, horizon);

    // Far hills are hazy and blue-green, near hills a saturated green in two field stripes.
    set_ramp(pal, far_hill_first, far_hill_count, {22, 38, 40}, {10, 24, 28});
    set_ramp(pal, near_hill_first, near_hill_count / 2, {20, 50, 12}, {8, 30, 6});
    set_ramp(pal, near_hill_first + near_hill_count / 2, near_hill_count / 2, {30, 44, 10},
             {14, 26, 4});

    set_ramp(pal, sun_first, sun_count, {63, 63, 52}, {63, 34, 6});
    set_ramp(pal, cloud_first, cloud_count, {63, 63, 63}, {40, 42, 50});

    set_colour(pal, c_frame_left_top, 63, 0, 63); // magenta
    set_colour(pal, c_frame_right, 0, 63, 40);    // sea green
    set_colour(pal, c_frame_bottom, 63, 6, 6);    // red
    set_ramp(pal, grey_first, grey_count, {4, 4, 4}, {60, 60, 60});

    // Tiles fade towards the horizon colour with distance; index 0 of each ramp is the farthest.
    set_ramp(pal, light_tile_first, light_tile_count, {52, 42, 34}, {60, 56, 44});
    set_ramp(pal, dark_tile_first, dark_tile_count, {40, 30, 28}, {20, 10, 6});
    return pal;
}

// ---------------------------------------------------------------------------------------------
// Drawing helpers.

void plot(Pixels& px, int x, int y, int colour) {
    if (x >= 0 && x < width && y >= 0 && y < height)
        px[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(colour);
}

// A fixed-seed generator, so the hills have the same shape on every run.
struct Lcg {
    std::uint32_t state;
    int next(int range) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % static_cast<std::uint32_t>(range));
    }
};

// Ridge heights: random control points every `spacing` columns, joined by a smoothstep curve.
std::array<int, width> ridge(std::uint32_t seed, int spacing, int low, int high) {
    Lcg lcg{seed};
    std::vector<int> control(static_cast<std::size_t>(width / spacing + 2));
    for (int& h : control) h = low + lcg.next(high - low + 1);
    std::array<int, width> top{};
    for (int x = 0; x < width; ++x) {
        const int i = x / spacing;
        const int t = (x % spacing) * 256 / spacing;     // 0..255
        const int s = t * t * (3 * 256 - 2 * t) / 65536; // smoothstep, 0..255
        const int h0 = control[static_cast<std::size_t>(i)];
        const int h1 = control[static_cast<std::size_t>(i + 1)];
        top[static_cast<std::size_t>(x)] = h0 + (h1 - h0) * s / 256;
    }
    return top;
}

constexpr int ground_top = 150; // first row of the checkered plain
constexpr int vanishing_row = 128;

void draw_sky(Pixels& px) {
    for (int y = 0; y < ground_top; ++y)
        for (int x = 0; x < width; ++x) plot(px, x, y, sky_first + y * sky_count / ground_top);
}

void draw_sun(Pixels& px) {
    const int cx = 246, cy = 60, r = 20;
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x) {
            const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            // r * r + r rounds the outline, without single-pixel tips at the four ends of each
            // axis.
            if (d2 <= r * r + r) plot(px, x, y, sun_first + d2 * (sun_count - 1) / (r * r + r));
        }
}

void draw_cloud(Pixels& px, int cx, int cy, int scale) {
    // A cloud is a few overlapping discs; the shade darkens from its top to its flat bottom.
    struct Puff {
        int dx, dy, r;
    };
    const Puff puffs[] = {{0, 0, 9}, {10, -4, 11}, {22, 0, 9}, {-10, 3, 6}, {31, 3, 6}};
    const int top = cy - 15 * scale / 4, bottom = cy + 9 * scale / 4;
    for (const Puff& p : puffs) {
        const int pr = p.r * scale / 4, px0 = cx + p.dx * scale / 4, py0 = cy + p.dy * scale / 4;
        for (int y = py0 - pr; y <= py0 + pr && y <= bottom; ++y)
            for (int x = px0 - pr; x <= px0 + pr; ++x)
                if ((x - px0) * (x - px0) + (y - py0) * (y - py0) <= pr * pr + pr)
                    plot(px, x, y, cloud_first + (y - top) * (cloud_count - 1) / (bottom - top));
    }
}

void draw_hills(Pixels& px) {
    const auto far_top = ridge(0x5EED0001u, 40, 88, 118);
    for (int x = 0; x < width; ++x)
        for (int y = far_top[static_cast<std::size_t>(x)]; y < ground_top; ++y) {
            const int depth = y - far_top[static_cast<std::size_t>(x)];
            plot(px, x, y, far_hill_first + std::min(far_hill_count - 1, depth / 3));
        }

    // Near hills carry fields: stripes that follow the ridge line, alternating between two ramps.
    const auto near_top = ridge(0x5EED0002u, 64, 112, 138);
    const int half = near_hill_count / 2;
    for (int x = 0; x < width; ++x)
        for (int y = near_top[static_cast<std::size_t>(x)]; y < ground_top; ++y) {
            const int depth = y - near_top[static_cast<std::size_t>(x)];
            const int stripe = (depth / 5) % 2;
            plot(px, x, y, near_hill_first + stripe * half + std::min(half - 1, depth / 4));
        }
}

// Floor division, so tiles left of the centre line are as wide as those right of it.
int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

void draw_ground(Pixels& px) {
    // A plane seen from above: row y lies at depth k / (y - vanishing_row).
    constexpr int k = 2048, tile = 8, focal = width / 2;
    for (int y = ground_top; y < height; ++y) {
        const int d = y - vanishing_row;
        const int row_tile = k / d / tile;
        const int shade = (y - ground_top) * (light_tile_count - 1) / (height - 1 - ground_top);
        for (int x = 0; x < width; ++x) {
            const int col_tile = floor_div((x - width / 2) * k, d * focal * tile);
            const bool dark = ((row_tile + col_tile) & 1) != 0;
            plot(px, x, y, (dark ? dark_tile_first : light_tile_first) + shade);
        }
    }
}

// The sprite: a bird facing right with one eye, a raised crest on the left and feet at the
// bottom. It has no axis of symmetry, so a mirrored or shifted copy is easy to tell apart.
// Each string is one row of picture pixels 1..31 (row 1 first); '.' is transparent colour 0.
// clang-format off
constexpr std::array<std::string_view, 31> bird = {
    "...............................",
    "..............K.KK.............",
    ".............KBKBBK............",
    "..............KBBBK.K..........",
    "...............KBBBKBK.........",
    "..............KBBBBBBBKK.......",
    ".............KBBBBBBBWWWK......",
    "............KBBBBBBBWWWWWK.....",
    "............KBBBBBBBWWWPPK.....",
    "............KBBBBBBBWWWPPBKK...",
    "............KBBBBBBBBWWWBBKOKK.",
    ".........KKKBBBBBBBBBBBBBKOOOOK",
    ".......KKBBBBBBBBBBBBBCCBKRRRK.",
    ".KKK..KBBBBBBBBBBBBBBCCCBKRK...",
    ".KDDKKBBDDDBBBBBBBBBBBCBBKK....",
    ".KDDBBDDDDDDDBBBBBBBBBBBK......",
    ".KDDBDDDDDDDDDBLLBBBBBBK.......",
    ".KDDDDDDDDDDDDDLLLLBBBBK.......",
    ".KKKBDDDDDDDDDLLLLLLBBBK.......",
    "....KBDDDDDDDLLLLLLLLBBK.......",
    "....KBBBDDDLLLLLLLLLLLBK.......",
    "....KBBBBLLLLLLLLLLLLLK........",
    ".....KBBBBLLLLLLLLLLLK.........",
    "......KBBBLLLLLLLLLLK..........",
    ".......KKBBLLLLLLLLK...........",
    ".........KKKKKKKKKK............",
    "..........F.....F..............",
    "..........F.....F..............",
    "..........F.....F..............",
    ".........FFF...FFF.............",
    "........F.F.F.F.F.F............",
};
// clang-format on

int bird_colour(char c) {
    switch (c) {
    case 'K': return c_outline;
    case 'B': return c_body;
    case 'D': return c_wing;
    case 'L': return c_belly;
    case 'W': return c_eye;
    case 'P': return c_pupil;
    case 'O': return c_beak;
    case 'R': return c_beak_shade;
    case 'F': return c_feet;
    case 'C': return c_cheek;
    default: return c_transparent;
    }
}

// Pixels 0..32 x 0..32. The demos cut their sprite from this block but do not all draw the same
// part of it: the 32-bit demo draws pixels 1..31 in both directions, the real-mode demos draw
// columns 1..32 of rows 1..31. The frame marks the edges in colours of their own, so a demo that
// is off by one pixel shows magenta (row 0 / column 0), red (row 32) or, in the 32-bit demo,
// sea green (column 32).
void draw_sprite_block(Pixels& px) {
    for (int i = 0; i <= 32; ++i) {
        plot(px, i, 0, c_frame_left_top);
        plot(px, 0, i, c_frame_left_top);
    }
    for (int i = 1; i <= 32; ++i) plot(px, i, 32, c_frame_bottom);
    for (int i = 1; i <= 31; ++i) plot(px, 32, i, c_frame_right);
    for (int r = 0; r < 31; ++r)
        for (int c = 0; c < 31; ++c) plot(px, c + 1, r + 1, bird_colour(bird[r][c]));
}

Pixels draw_picture() {
    Pixels px(width * height, static_cast<std::uint8_t>(sky_first));
    draw_sky(px);
    draw_sun(px);
    draw_cloud(px, 70, 52, 4);
    draw_cloud(px, 168, 30, 3);
    draw_cloud(px, 292, 96, 2);
    draw_hills(px);
    draw_ground(px);
    draw_sprite_block(px);
    return px;
}

// ---------------------------------------------------------------------------------------------
// File layout.

void put16(Bytes& out, std::size_t at, int value) {
    out[at] = static_cast<std::uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// The 128-byte header. Our own loaders skip it, but other image programs read the size, depth
// and layout from it.
Bytes make_header() {
    Bytes h(128, 0);
    h[0] = 10; // manufacturer
    h[1] = 5;  // version: 256-colour palette after the pixel data
    h[2] = 1;  // run-length encoding
    h[3] = 8;  // bits per pixel and plane
    put16(h, 4, 0);
    put16(h, 6, 0);
    put16(h, 8, width - 1);
    put16(h, 10, height - 1);
    put16(h, 12, 320); // horizontal dots per inch
    put16(h, 14, 200); // vertical dots per inch
    // 16..63: the 16-colour palette, unused at this depth, left zero; 64: reserved, zero.
    h[65] = 1;           // planes
    put16(h, 66, width); // bytes per line (even, as the format requires)
    put16(h, 68, 1);     // palette information: colour
    return h;
}

// One row as runs of at most 63 pixels. Each row is encoded on its own, since many readers
// decode line by line and do not accept a run carried into the next line. A byte of 192 or more
// would read as a run code, so such colours are always stored as a run, even a run of one.
void encode_row(const std::uint8_t* row, Bytes& out) {
    int x = 0;
    while (x < width) {
        const std::uint8_t colour = row[x];
        int run = 1;
        while (x + run < width && run < 63 && row[x + run] == colour) ++run;
        if (run > 1 || colour >= 0xC0) {
            out.push_back(static_cast<std::uint8_t>(0xC0 | run));
            out.push_back(colour);
        } else {
            out.push_back(colour);
        }
        x += run;
    }
}

Bytes make_pcx(const Pixels& px, const Palette& pal) {
    Bytes out = make_header();
    for (int y = 0; y < height; ++y) encode_row(&px[static_cast<std::size_t>(y * width)], out);
    out.push_back(12); // marks the 256-colour palette that follows
    out.insert(out.end(), pal.begin(), pal.end());
    return out;
}

bool write_file(const std::string& path, const Bytes& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "make_sprite_pcx: cannot open %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    const int write_errno = errno;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "make_sprite_pcx: cannot write %s: %s\n", path.c_str(),
                     std::strerror(written ? errno : write_errno));
        return false;
    }
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: make_sprite_pcx OUT.pcx [--dump-indices FILE.raw]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string out_path, dump_path;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--dump-indices") {
            if (i + 1 >= argc || !dump_path.empty()) return usage();
            dump_path = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && out_path.empty()) {
            out_path = argv[i];
        } else {
            return usage();
        }
    }
    if (out_path.empty()) return usage();

    const Palette pal = make_palette();
    const Pixels px = draw_picture();
    if (!write_file(out_path, make_pcx(px, pal))) return 1;
    if (!dump_path.empty()) {
        Bytes dump(px.begin(), px.end());
        dump.insert(dump.end(), pal.begin(), pal.end());
        if (!write_file(dump_path, dump)) return 1;
    }
    return 0;
}
