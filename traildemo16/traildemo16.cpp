// traildemo16: a 32x32 sprite, cut from sprite.pcx, moved with the arrow keys over a pattern
// of x AND y. The sprite is drawn with colour 0 transparent and the virtual screen is never
// cleared, so the moving sprite leaves a trail. Each frame is copied whole to the display, then
// the program waits for the vertical retrace. Escape ends it with a banner line.
#include "platform/cpu.h"
#include "platform/runtime16.h"
#include "platform/types.h"
#include "units16/kbd16.h"
#include "units16/vga16.h"

// Cell (c, r) is sprite_cells[c][r], c and r from 1 to 32; index 0 of both is unused.
byte sprite_cells[33][33];
int16_t spr_x, spr_y;

const char banner[] = "traildemo16 - a transparent sprite leaving a trail over a pattern (real mode)\r\n";

void setup_sprite() {
    enter_graphics_mode();
    open_virtual_screen();
    clear_surface(virtual_seg, 0);
    load_pcx("sprite.pcx", 0, 0, virtual_seg);
    // The picture's row 0 and column 0 are not part of the sprite.
    for (int16_t c = 1; c <= 32; ++c)
        for (int16_t r = 1; r <= 32; ++r)
            sprite_cells[c][r] = get_pixel(c, r, virtual_seg);
    clear_surface(virtual_seg, 0);
}

void shut_down() {
    close_virtual_screen();
    enter_text_mode();
}

// Rows 1 to 31 only. Nothing is clipped: a pixel past a side of the screen lands, by the pixel
// address rule, on the row below or above, and one past the top or bottom wherever its 16-bit
// address points (put_pixel writes nothing past the surface's end).
void draw_transparent_sprite(int16_t x, int16_t y, byte transparent, word where) {
    for (int16_t c = 1; c <= 32; ++c)
        for (int16_t r = 1; r <= 31; ++r)
            if (sprite_cells[c][r] != transparent)
                put_pixel(int16_t(x + c), int16_t(y + r), sprite_cells[c][r], where);
}

// Colour x AND y: never above 199, and 0 along row 0 and column 0.
void draw_pattern() {
    for (int16_t x = 0; x <= 319; ++x)
        for (int16_t y = 0; y <= 199; ++y)
            put_pixel(x, y, byte(x & y), virtual_seg);
}

void move_sprite() {
    if (key_down[scan_left] != 0)
        spr_x = int16_t(spr_x - 1);
    if (key_down[scan_right] != 0)
        spr_x = int16_t(spr_x + 1);
    if (key_down[scan_up] != 0)
        spr_y = int16_t(spr_y - 1);
    if (key_down[scan_down] != 0)
        spr_y = int16_t(spr_y + 1);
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
        move_sprite();
        draw_transparent_sprite(spr_x, spr_y, 0, virtual_seg);
        copy_surface(virtual_seg, 0xA000);
        wait_retrace();
    } while (key_down[scan_esc] == 0);

    remove_keyboard();
    shut_down();
    write_text(banner);
    halt(0);
}
