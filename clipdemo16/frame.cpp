#include "clipdemo16/frame.h"
#include "units16/kbd16.h"
#include "units16/vga16.h"

byte sprite_cells[33][33];
int16_t spr_x, spr_y;
int16_t clip_left, clip_right, clip_top, clip_bottom;

// Cell (c, r) lands at (x + c, y + r) when clip_left < x + c <= clip_right and
// clip_top < y + r < clip_bottom; only rows 1 to 31 exist for the draw. Colour 0 is drawn too.
// All sums are taken in 16 bits, as the program's integers are.
void draw_clipped_sprite(int16_t x, int16_t y, word where) {
    if (x >= clip_right || x <= int16_t(clip_left - 32) || y >= clip_bottom ||
        y <= int16_t(clip_top - 32))
        return;
    int16_t first_column = 1, last_column = 32, first_row = 1, row_end = 32;
    if (x < clip_left) first_column = int16_t(1 + (clip_left - x));
    if (int16_t(x + 32) > clip_right) last_column = int16_t(clip_right - x);
    if (y < clip_top) first_row = int16_t(1 + (clip_top - y));
    if (int16_t(y + 32) > clip_bottom) row_end = int16_t(clip_bottom - y);
    for (int16_t c = first_column; c <= last_column; ++c)
        for (int16_t r = first_row; r < row_end; ++r)
            put_pixel(int16_t(x + c), int16_t(y + r), sprite_cells[c][r], where);
}

// The side edges overwrite the top corners, the bottom edge the bottom ones.
void draw_clip_borders() {
    draw_line(clip_left, clip_top, clip_right, clip_top, 14, virtual_seg);
    draw_line(clip_left, clip_top, clip_left, clip_bottom, 15, virtual_seg);
    draw_line(clip_right, clip_top, clip_right, clip_bottom, 15, virtual_seg);
    draw_line(clip_left, clip_bottom, clip_right, clip_bottom, 14, virtual_seg);
}

void move_sprite() {
    if (key_down[scan_left] != 0) spr_x = int16_t(spr_x - 1);
    if (key_down[scan_right] != 0) spr_x = int16_t(spr_x + 1);
    if (key_down[scan_up] != 0) spr_y = int16_t(spr_y - 1);
    if (key_down[scan_down] != 0) spr_y = int16_t(spr_y + 1);
}

void move_clip_edges() {
    if (key_down[scan_code_of('i')] != 0) clip_bottom = int16_t(clip_bottom - 1);
    if (key_down[scan_code_of('j')] != 0) clip_right = int16_t(clip_right - 1);
    if (key_down[scan_code_of('k')] != 0) clip_top = int16_t(clip_top + 1);
    if (key_down[scan_code_of('l')] != 0) clip_left = int16_t(clip_left + 1);
}

void draw_frame() {
    move_sprite();
    move_clip_edges();
    draw_clipped_sprite(spr_x, spr_y, virtual_seg);
    draw_clip_borders();
    copy_surface(virtual_seg, 0xA000);
    clear_surface(virtual_seg, 0);
}
