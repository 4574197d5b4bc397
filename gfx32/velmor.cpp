// The 32-bit graphics library. It reaches the VGA through byte-wide port accesses and the video
// BIOS through the DPMI host's simulated real-mode interrupt; files and memory come from the C
// library.
#include "gfx32/velmor.h"
#include "gfx32/vgahw.h"
#include "platform/dpmi.h"
#include "platform/ports.h"
#include "platform/runtime32.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>

scrntype screen = nullptr;

// --- Display surfaces ---------------------------------------------------------------------

void Setmode(byte mode) {
    dpmi_real_mode_call r{};
    r.eax = dword(video_set_mode_function) << 8 | mode;
    dpmi_simulate_real_mode_interrupt(video_bios_interrupt, r);
}

void initmg() {
    // Physical address L lies at program address L - B, B being the linear base of our data
    // space; the subtraction wraps like the 32-bit address arithmetic it stands for.
    std::uintptr_t base = 0;
    dpmi_get_segment_base(program_data_selector(), base);
    screen = reinterpret_cast<scrntype>(std::uintptr_t(frame_buffer_physical) - base);
}

void flip(scrntype src, scrntype dst) { std::memcpy(dst, src, screen_bytes); }

void near_scrcpy(scrntype src, scrntype dst) { std::memcpy(dst, src, screen_bytes); }

void cls(scrntype scrn, byte col) { std::memset(scrn, col, screen_bytes); }

void waitretrace() {
    // Let a retrace already under way finish, so that we return at the start of one.
    while (port_in(input_status_port) & vertical_retrace_bit) {
    }
    while (!(port_in(input_status_port) & vertical_retrace_bit)) {
    }
}

// --- Palette and fades --------------------------------------------------------------------

void loadpal(const char* name, paltype p) {
    // Read into a scratch palette so that a missing or short file leaves p as it was.
    int fd = file_open(name);
    if (fd < 0) return;
    paltype read_in;
    long got = file_read(fd, read_in, palette_bytes);
    file_close(fd);
    if (got == palette_bytes) std::memcpy(p, read_in, palette_bytes);
}

void getpal(paltype p) {
    // The read index is set anew for every entry, so no entry's read leans on where the DAC's
    // index was left.
    for (int n = 0; n < dac_entries; ++n) {
        port_out(dac_read_index_port, byte(n));
        for (int c = 0; c < 3; ++c) p[3 * n + c] = port_in(dac_data_port) & 0x3F;
    }
}

void getcol(byte col, byte& r, byte& g, byte& b) {
    port_out(dac_read_index_port, col);
    r = port_in(dac_data_port) & 0x3F;
    g = port_in(dac_data_port) & 0x3F;
    b = port_in(dac_data_port) & 0x3F;
}

void pal(byte c, byte r, byte g, byte b) {
    port_out(dac_write_index_port, c);
    port_out(dac_data_port, r);
    port_out(dac_data_port, g);
    port_out(dac_data_port, b);
}

void setpal(const paltype pal) {
    // The DAC moves its write index on after every third component, so one index write
    // carries the stream through all 256 entries.
    port_out(dac_write_index_port, 0);
    for (int i = 0; i < palette_bytes; ++i) port_out(dac_data_port, pal[i]);
}

// Steps every component of p2 one unit towards its target per retrace, loading p2 after each
// step, until a pass finds nothing left to move; that pass is shown too.
static void fade(paltype p2, const paltype target) {
    bool settled;
    do {
        settled = true;
        for (int i = 0; i < palette_bytes; ++i) {
            if (p2[i] < target[i]) {
                ++p2[i];
                settled = false;
            } else if (p2[i] > target[i]) {
                --p2[i];
                settled = false;
            }
        }
        waitretrace();
        setpal(p2);
    } while (!settled);
}

static void fill_palette(paltype p, byte r, byte g, byte b) {
    for (int n = 0; n < dac_entries; ++n) {
        p[3 * n] = r;
        p[3 * n + 1] = g;
        p[3 * n + 2] = b;
    }
}

void fade_in(byte r, byte g, byte b, const paltype p1) {
    paltype p2;
    fill_palette(p2, r, g, b);
    fade(p2, p1);
}

void fade_out(byte r, byte g, byte b, const paltype p1) {
    paltype p2, target;
    std::memcpy(p2, p1, palette_bytes);
    fill_palette(target, r, g, b);
    fade(p2, target);
}

// --- Drawing primitives -------------------------------------------------------------------

static void plot(std::int16_t xpos, std::int16_t ypos, byte col, scrntype scrn) {
    if (xpos >= 0 && xpos < screen_width && ypos >= 0 && ypos < screen_height)
        scrn[std::int32_t(xpos) + screen_width * std::int32_t(ypos)] = col;
}

static std::int16_t direction(std::int16_t d) { return std::int16_t(d < 0 ? -1 : d > 0 ? 1 : 0); }

// The 16-bit walk keeps its error term in range for spans up to 16383, and a straight or
// 45-degree line, whose error term never moves, up to 32766.
static bool within_16_bit_walk(std::int32_t span_x, std::int32_t span_y) {
    if (span_x <= 16383 && span_y <= 16383) return true;
    bool straight = span_x == 0 || span_y == 0 || span_x == span_y;
    return straight && span_x <= 32766 && span_y <= 32766;
}

void line(std::int16_t x, std::int16_t y, std::int16_t x2, std::int16_t y2, byte col,
          scrntype scrn) {
    std::int32_t span_x = std::abs(std::int32_t(x2) - x);
    std::int32_t span_y = std::abs(std::int32_t(y2) - y);
    if (!within_16_bit_walk(span_x, span_y)) {
        // Beyond the walk's reach its state would wrap; halves are within it after at most
        // three cuts, and the middle point is drawn by both.
        auto mx = std::int16_t((std::int32_t(x) + x2) / 2);
        auto my = std::int16_t((std::int32_t(y) + y2) / 2);
        line(x, y, mx, my, col, scrn);
        line(mx, my, x2, y2, col, scrn);
        return;
    }
    std::int16_t ypos = y;
    auto dy = std::int16_t(y2 - y);
    std::int16_t ydir = direction(dy);
    dy = std::int16_t(std::abs(dy));
    std::int16_t xpos = x;
    auto dx = std::int16_t(x2 - x);
    std::int16_t xdir = direction(dx);
    dx = std::int16_t(std::abs(dx));
    // The minor axis steps only when the error term is strictly positive.
    if (dy >= dx) {
        auto slope = std::int16_t(2 * dx - dy);
        for (std::int16_t count = 0; count <= dy; ++count) {
            plot(xpos, ypos, col, scrn);
            if (slope > 0) {
                slope = std::int16_t(slope + 2 * (dx - dy));
                xpos = std::int16_t(xpos + xdir);
            } else {
                slope = std::int16_t(slope + 2 * dx);
            }
            ypos = std::int16_t(ypos + ydir);
        }
    } else {
        auto slope = std::int16_t(2 * dy - dx);
        for (std::int16_t count = 0; count <= dx; ++count) {
            plot(xpos, ypos, col, scrn);
            if (slope > 0) {
                slope = std::int16_t(slope + 2 * (dy - dx));
                ypos = std::int16_t(ypos + ydir);
            } else {
                slope = std::int16_t(slope + 2 * dy);
            }
            xpos = std::int16_t(xpos + xdir);
        }
    }
}

// Cuts a rectangle to the surface; false when nothing of it is left. A rectangle on the surface
// with x2 >= x - 1 and any y2 comes out as it went in, or empty where it was empty.
static bool clip_to_surface(std::int16_t& x, std::int16_t& y, std::int16_t& x2, std::int16_t& y2) {
    x = std::max<std::int16_t>(x, 0);
    y = std::max<std::int16_t>(y, 0);
    x2 = std::min<std::int16_t>(x2, screen_width - 1);
    y2 = std::min<std::int16_t>(y2, screen_height - 1);
    return x <= x2 && y <= y2;
}

// Row counter, row offset and width are unsigned 16-bit: every offset of a surface fits.
void box(std::int16_t x, std::int16_t y, std::int16_t x2, std::int16_t y2, byte col, scrntype dst) {
    if (!clip_to_surface(x, y, x2, y2)) return;
    auto w = word(x2 - x + 1);
    for (auto yy = word(y); yy <= y2; ++yy) {
        auto xx = word(x + screen_width * yy);
        std::memset(dst + xx, col, w);
    }
}

void xfer(std::int16_t x, std::int16_t y, std::int16_t x2, std::int16_t y2, scrntype src,
          scrntype dst) {
    if (!clip_to_surface(x, y, x2, y2)) return;
    auto w = word(x2 - x + 1);
    for (auto yy = word(y); yy <= y2; ++yy) {
        auto xx = word(x + screen_width * yy);
        std::memcpy(dst + xx, src + xx, w);
    }
}

// Positions are in 1/64 pixel, unsigned 32-bit: a negative step is held in two's complement and
// the additions wrap, so a mirrored copy walks backwards while its position stays non-negative.
void scale_xfer(rect s, rect d, scrntype src, scrntype dst) {
    if (d.x >= d.x2 || d.y >= d.y2) return;
    std::int32_t wid = (std::int32_t(s.x2) - s.x) * 64 / (std::int32_t(d.x2) - d.x);
    std::int32_t hgt = (std::int32_t(s.y2) - s.y) * 64 / (std::int32_t(d.y2) - d.y);
    // Only the part of the destination on the surface is walked, its first position being
    // where the walk from the corner would have reached; on the surface that part is all of it.
    std::int32_t first_col = std::max<std::int32_t>(d.x, 0);
    std::int32_t end_col = std::min<std::int32_t>(d.x2, screen_width);
    std::int32_t first_row = std::max<std::int32_t>(d.y, 0);
    std::int32_t end_row = std::min<std::int32_t>(std::int32_t(d.y2) + 1, screen_height);
    if (first_col >= end_col || first_row >= end_row) return;
    std::uint32_t y = std::uint32_t(s.y * 64) + std::uint32_t(hgt) * std::uint32_t(first_row - d.y);
    std::uint32_t x0 = std::uint32_t(s.x * 64) +
                       std::uint32_t(wid) * std::uint32_t(first_col - d.x);
    std::uint32_t dy = std::uint32_t(screen_width * first_row);
    std::uint32_t maxy = std::uint32_t(screen_width * end_row);
    do {
        std::uint32_t row = y >> 6;
        std::uint32_t ty = screen_width * row;
        std::uint32_t dx = std::uint32_t(first_col);
        std::uint32_t x = x0;
        do {
            // The column position moves on before each sample, the row position after each row.
            x += std::uint32_t(wid);
            std::uint32_t column = x >> 6;
            if (row < std::uint32_t(screen_height) && column < std::uint32_t(screen_width))
                dst[dy + dx] = src[ty + column];
            ++dx;
        } while (dx < std::uint32_t(end_col));
        dy += screen_width;
        y += std::uint32_t(hgt);
    } while (dy < maxy);
}

// --- PCX pictures -------------------------------------------------------------------------

constexpr long pcx_header_bytes = 128;

// Run-length decoding: a byte of 192 or more carries a count in its low six bits and is
// followed by the colour; any other byte is one pixel. A count of 0 is an empty run. Stops at
// the end of the surface or of the bytes at hand, a run being cut at either.
static void decode_pcx(const byte* buf, long amt, scrntype scrn) {
    long bpos = 0;
    long pos = 0;
    while (pos < screen_bytes && bpos < amt) {
        byte b = buf[bpos++];
        if ((b & 0xC0) == 0xC0) {
            if (bpos >= amt) return;
            byte colour = buf[bpos++];
            // The run, cut where the surface ends.
            long count = std::min(long(b & 0x3F), screen_bytes - pos);
            std::memset(scrn + pos, colour, std::size_t(count));
            pos += count;
        } else {
            scrn[pos++] = b;
        }
    }
}

byte loadPCX(const char* name, paltype pal, scrntype scrn) {
    int fd = file_open(name);
    if (fd < 0) return 255;
    // A file too short for the header and the palette trailer holds no picture; its size is
    // taken first so that nothing is sought before its start.
    long size = file_seek(fd, 0, 2);
    if (size < pcx_header_bytes + palette_bytes) {
        file_close(fd);
        return 255;
    }
    long amt = file_seek(fd, -palette_bytes, 2) - pcx_header_bytes;
    if (amt < 0) {
        file_close(fd);
        return 255;
    }
    long got = file_read(fd, pal, palette_bytes);
    // The file's palette has 8-bit components, the DAC's 6 bits.
    for (long i = 0; i < got; ++i) pal[i] = byte(pal[i] >> 2);
    file_seek(fd, pcx_header_bytes, 0);
    if (amt == 0) {
        file_close(fd);
        return 0;
    }
    auto* buf = static_cast<byte*>(heap_alloc(std::size_t(amt)));
    if (buf == nullptr) {
        file_close(fd);
        return 255;
    }
    got = file_read(fd, buf, std::size_t(amt));
    file_close(fd);
    decode_pcx(buf, got, scrn);
    heap_release(buf);
    return 0;
}
