#include "units16/vga16.h"
#include "gfx32/vgahw.h"
#include "pc/cpu.h"
#include "pc/memory.h"
#include "pc/ports.h"
#include "pc/runtime16.h"
#include <cstddef>
#include <cstring>

far_ptr virtual_screen;
word virtual_seg;

namespace {

constexpr word surface_bytes = 64000;

void set_video_mode(byte mode) {
    regs r{};
    r.ax = make_word(video_set_mode_function, mode);
    raise_interrupt(video_bios_interrupt, r);
}

// x + 256y + 64y, wrapping at 65536 as the 16-bit addition does.
word pixel_address(std::int16_t x, std::int16_t y) {
    word row = word(y);
    return word(word(x) + word(row << 8) + word(row << 6));
}

} // namespace

void enter_graphics_mode() { set_video_mode(graphics_mode_320x200); }
void enter_text_mode() { set_video_mode(text_mode_80x25); }

void open_virtual_screen() {
    virtual_screen = heap_get(surface_bytes, true);
    virtual_seg = virtual_screen.segment;
}

void close_virtual_screen() { heap_free(virtual_screen, surface_bytes); }

// Both are string instructions over 32000 words at offset 0: a store of the colour pair, and a
// forward move of each word in turn. A whole surface never passes the end of its segment, so
// each lies in one stretch of the address space and goes as one host block.
void clear_surface(word where, byte color) {
    std::memset(memory_block(where, 0, surface_bytes), color, surface_bytes);
}

void copy_surface(word source, word dest) {
    byte* from = memory_block(source, 0, surface_bytes);
    byte* to = memory_block(dest, 0, surface_bytes);
    std::ptrdiff_t apart = to - from;
    if (apart >= surface_bytes || apart <= -std::ptrdiff_t(surface_bytes)) {
        std::memcpy(to, from, surface_bytes);
        return;
    }
    // Overlapping surfaces: word by word from the start, as the move does, so that a copy to a
    // higher address repeats words it has already written.
    for (word i = 0; i < surface_bytes; i = word(i + 2)) {
        byte low = from[i], high = from[i + 1];
        to[i] = low;
        to[i + 1] = high;
    }
}

// The first loop lets a retrace already under way run out, so that the second one returns at
// the start of a retrace and the caller has the whole of it.
void wait_retrace() {
    while (port_in(input_status_port) & vertical_retrace_bit) {
    }
    while (!(port_in(input_status_port) & vertical_retrace_bit)) {
    }
}

void put_pixel(std::int16_t x, std::int16_t y, byte color, word where) {
    word offset = pixel_address(x, y);
    if (offset < surface_bytes) poke_byte(where, offset, color);
}

byte get_pixel(std::int16_t x, std::int16_t y, word where) {
    word offset = pixel_address(x, y);
    return offset < surface_bytes ? peek_byte(where, offset) : 0;
}

// An accumulator walk along the major axis: each step adds the minor length, and once the sum
// reaches the major length the step is diagonal and the major length is taken off again.
void draw_line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, byte color,
               word where) {
    auto sign_of = [](double value) -> std::int16_t {
        if (value > 0) return 1;
        if (value < 0) return -1;
        return 0;
    };
    auto magnitude = [](std::int16_t v) { return std::int16_t(v < 0 ? -v : v); };

    std::int16_t dx = std::int16_t(x2 - x1);
    std::int16_t dy = std::int16_t(y2 - y1);
    std::int16_t sx = sign_of(double(dx));
    std::int16_t sy = sign_of(double(dy));
    std::int16_t major, minor, straight_x, straight_y;
    if (magnitude(dx) > magnitude(dy)) {
        major = magnitude(dx);
        minor = magnitude(dy);
        straight_x = sx;
        straight_y = 0;
    } else {
        major = magnitude(dy);
        minor = magnitude(dx);
        straight_x = 0;
        straight_y = sy;
    }

    std::int16_t accumulator = std::int16_t(major >> 1);
    std::int16_t x = x1, y = y1;
    for (std::int32_t i = 0; i <= major; ++i) {
        put_pixel(x, y, color, where);
        accumulator = std::int16_t(accumulator + minor);
        if (accumulator < major) {
            x = std::int16_t(x + straight_x);
            y = std::int16_t(y + straight_y);
        } else {
            accumulator = std::int16_t(accumulator - major);
            x = std::int16_t(x + sx);
            y = std::int16_t(y + sy);
        }
    }
}
