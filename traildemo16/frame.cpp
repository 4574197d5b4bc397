#include "traildemo16/frame.h"
#include "units16/kbd16.h"
#include "units16/vga16.h"

byte sprite_cells[33][33];
int16_t spr_x, spr_y;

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
        for (int16_t y = 0; y <= 199; ++y) put_pixel(x, y, byte(x & y), virtual_seg);
}

void move_sprite() {
    if (key_down[scan_left] != 0) spr_x = int16_t(spr_x - 1);
    if (key_down[scan_right] != 0) spr_x = int16_t(spr_x + 1);
    if (key_down[scan_up] != 0) spr_y = int16_t(spr_y - 1);
    if (key_down[scan_down] != 0) spr_y = int16_t(spr_y + 1);
}

void draw_frame() {
    move_sprite();
    draw_transparent_sprite(spr_x, spr_y, 0, virtual_seg);
    copy_surface(virtual_seg, 0xA000);
}
