// bars32: a 32-bit mode 13h program of the kit's kind, on the graphics library and the keyboard
// driver, to start one of your own from. Vertical bars of all 256 colours move one pixel a
// frame; Left and Right turn them round, Escape ends the program. Column x of frame pass n shows
// colour x + shift, where the shift moves by one each pass in the direction last chosen. Its
// DOS build, BARS32.COM, comes from the same line of CMake.
#include "gfx32/velmor.h"
#include "kbd32/velmorkb.h"
#include "platform/dpmi.h"
#include "platform/runtime32.h"
#include <cstdint>
#include <cstring>

constexpr byte key_escape = 0x01, key_left = 0x4B, key_right = 0x4D;

std::int32_t shift = 0;
std::int32_t step = 1;
std::uintptr_t old_data_limit;

const char banner[] = "bars32 - vertical bars, Left and Right turn them\r\n";

// The DAC starts dark: colour n gets red rising over the 256 entries, green falling, blue in
// eight bands; each a 6-bit value.
void set_palette() {
    paltype p;
    for (int n = 0; n < 256; ++n) {
        p[3 * n] = byte(n / 4);
        p[3 * n + 1] = byte(63 - n / 4);
        p[3 * n + 2] = byte((n * 8) & 63);
    }
    setpal(p);
}

void draw_bars(scrntype back) {
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) back[x + 320 * y] = byte(x + shift);
}

int main() {
    // The frame buffer and the heap's memory are reached through plain pointers: the data
    // segment's limit opened to all of memory.
    old_data_limit = segment_limit(program_data_selector());
    if (!dpmi_set_segment_limit(program_data_selector(), 0xFFFFFFFF)) return 1;
    initmg();
    auto back = static_cast<scrntype>(heap_alloc(64000));
    if (back == nullptr) return 1;
    Setmode(0x13);
    set_palette();
    kb_init();
    for (;;) {
        if (keystate(key_escape) == 1) break;
        if (keystate(key_left) != 0) step = -1;
        if (keystate(key_right) != 0) step = 1;
        shift += step;
        draw_bars(back);
        flip(back, screen);
        waitretrace();
    }
    kb_exit();
    Setmode(3);
    heap_release(back);
    dpmi_set_segment_limit(program_data_selector(), old_data_limit);
    write_stdout(banner, std::strlen(banner));
    return 0;
}
