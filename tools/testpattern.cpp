// testpattern: diagonal colour bands that drift a little every frame, a box bouncing across
// them and a frame around the screen, drawn in an off-screen buffer and flipped to the display
// once per vertical retrace. Escape ends it.
#include "gfx32/velmor.h"
#include "gfx32/vgahw.h"
#include "platform/dpmi.h"
#include "platform/ports.h"
#include "platform/runtime32.h"
#include <cstdint>

constexpr word keyboard_data_port = 0x60;
constexpr byte escape_make_code = 0x01;

std::uintptr_t old_code_limit, old_data_limit;

// Near pointers: the program's segments are opened to the whole linear address space, so the
// frame buffer is reachable through an ordinary pointer.
bool near_pointers_on() {
    old_code_limit = segment_limit(program_code_selector());
    old_data_limit = segment_limit(program_data_selector());
    return dpmi_set_segment_limit(program_code_selector(), 0xFFFFFFFF) &&
           dpmi_set_segment_limit(program_data_selector(), 0xFFFFFFFF);
}

void near_pointers_off() {
    dpmi_set_segment_limit(program_code_selector(), old_code_limit);
    dpmi_set_segment_limit(program_data_selector(), old_data_limit);
}

// A triangle wave over the 256 entries, 0 up to 63 and back.
byte wave(int n) {
    int k = n & 0xFF;
    return byte(k < 128 ? k / 2 : (255 - k) / 2);
}

void set_gradient() {
    paltype p;
    for (int n = 0; n < 256; ++n) {
        p[3 * n] = wave(n);
        p[3 * n + 1] = wave(n + 85);
        p[3 * n + 2] = wave(n + 170);
    }
    setpal(p);
}

void draw_frame(scrntype back, unsigned long frame) {
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            back[x + screen_width * y] = byte((x + y) / 4 + frame);
    // The box runs to and fro over 280 columns, two pixels a frame.
    int travel = int(frame * 2 % 560);
    auto bx = std::int16_t(travel < 280 ? travel : 560 - travel);
    box(bx, 80, std::int16_t(bx + 39), 119, 0, back);
    line(0, 0, 319, 0, 255, back);
    line(319, 0, 319, 199, 255, back);
    line(319, 199, 0, 199, 255, back);
    line(0, 199, 0, 0, 255, back);
}

int main() {
    if (!near_pointers_on()) return 1;
    initmg();
    Setmode(graphics_mode_320x200);
    auto back = static_cast<scrntype>(heap_alloc(screen_bytes));
    if (back == nullptr) {
        Setmode(text_mode_80x25);
        near_pointers_off();
        return 1;
    }
    set_gradient();
    for (unsigned long frame = 0;; ++frame) {
        draw_frame(back, frame);
        flip(back, screen);
        waitretrace();
        if (port_in(keyboard_data_port) == escape_make_code) break;
    }
    Setmode(text_mode_80x25);
    heap_release(back);
    near_pointers_off();
    return 0;
}
