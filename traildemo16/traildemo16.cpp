// traildemo16: a 32x32 sprite, cut from sprite.pcx, moved with the arrow keys over a pattern
// of x AND y. The sprite is drawn with colour 0 transparent and the virtual screen is never
// cleared, so the moving sprite leaves a trail. Each frame is copied whole to the display, then
// the program waits for the vertical retrace. Escape ends it with a banner line.
#include "platform/cpu.h"
#include "platform/runtime16.h"
#include "platform/types.h"
#include "traildemo16/frame.h"
#include "units16/kbd16.h"
#include "units16/vga16.h"

const char banner[] =
    "traildemo16 - a transparent sprite leaving a trail over a pattern (real mode)\r\n";

void setup_sprite() {
    enter_graphics_mode();
    open_virtual_screen();
    clear_surface(virtual_seg, 0);
    load_pcx("sprite.pcx", 0, 0, virtual_seg);
    // The picture's row 0 and column 0 are not part of the sprite.
    for (int16_t c = 1; c <= 32; ++c)
        for (int16_t r = 1; r <= 32; ++r) sprite_cells[c][r] = get_pixel(c, r, virtual_seg);
    clear_surface(virtual_seg, 0);
}

void shut_down() {
    close_virtual_screen();
    enter_text_mode();
}

// DOS function 02h: the character in DL to standard output.
void write_text(const char* text) {
    for (int i = 0; text[i] != 0; ++i) {
        regs r{};
        r.ax = make_word(0x02, 0x00);
        r.dx = byte(text[i]);
        raise_interrupt(0x21, r);
    }
}

int main() {
    clear_text_screen();
    setup_sprite();
    install_keyboard();
    spr_x = 160;
    spr_y = 100;
    draw_pattern();

    // No clearing step: what earlier passes drew stays. Escape is tested after the wait, so
    // every pass ends with a frame shown.
    do {
        draw_frame();
        wait_retrace();
    } while (key_down[scan_esc] == 0);

    remove_keyboard();
    shut_down();
    write_text(banner);
    halt(0);
}
