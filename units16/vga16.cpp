#include "units16/vga16.h"
#include "gfx32/vgahw.h"
#include "platform/cpu.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/runtime16.h"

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
word pixel_address(int16_t x, int16_t y) {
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

// A surface starts at offset 0 and its 32000 words never reach the end of the segment.
// Clearing stores the colour pair; copying moves word after word from the start, so that a copy
// between overlapping surfaces behaves as the string move does.
void clear_surface(word where, byte color) {
    store_words(where, 0, make_word(color, color), surface_bytes / 2);
}

void copy_surface(word source, word dest) { move_words(source, 0, dest, 0, surface_bytes / 2); }

// The first loop lets a retrace already under way run out, so that the second one returns at
// the start of a retrace and the caller has the whole of it.
void wait_retrace() {
    while (port_in(input_status_port) & vertical_retrace_bit) {
    }
    while (!(port_in(input_status_port) & vertical_retrace_bit)) {
    }
}

void put_pixel(int16_t x, int16_t y, byte color, word where) {
    word offset = pixel_address(x, y);
    if (offset < surface_bytes) poke_byte(where, offset, color);
}

byte get_pixel(int16_t x, int16_t y, word where) {
    word offset = pixel_address(x, y);
    return offset < surface_bytes ? peek_byte(where, offset) : 0;
}

// An accumulator walk along the major axis: each step adds the minor length, and once the sum
// reaches the major length the step is diagonal and the major length is taken off again.
void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, byte color, word where) {
    auto sign_of = [](double value) -> int16_t {
        if (value > 0) return 1;
        if (value < 0) return -1;
        return 0;
    };
    auto magnitude = [](int16_t v) { return int16_t(v < 0 ? -v : v); };

    int16_t dx = int16_t(x2 - x1);
    int16_t dy = int16_t(y2 - y1);
    int16_t sx = sign_of(double(dx));
    int16_t sy = sign_of(double(dy));
    int16_t major, minor, straight_x, straight_y;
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

    int16_t accumulator = int16_t(major >> 1);
    int16_t x = x1, y = y1;
    for (int32_t i = 0; i <= major; ++i) {
        put_pixel(x, y, color, where);
        accumulator = int16_t(accumulator + minor);
        if (accumulator < major) {
            x = int16_t(x + straight_x);
            y = int16_t(y + straight_y);
        } else {
            accumulator = int16_t(accumulator - major);
            x = int16_t(x + sx);
            y = int16_t(y + sy);
        }
    }
}
