// The frame of clipdemo16: the sprite's place, the clip window's edges, and one pass of the
// frame loop without its wait for the retrace.
#pragma once
#include "platform/types.h"

// Cell (c, r) is sprite_cells[c][r], c and r from 1 to 32; index 0 of both is unused.
extern byte sprite_cells[33][33];
extern int16_t spr_x, spr_y;
extern int16_t clip_left, clip_right, clip_top, clip_bottom;

void draw_clipped_sprite(int16_t x, int16_t y, word where);
void draw_clip_borders();
void move_sprite();
void move_clip_edges();
// The keys move the sprite and the edges, the frame is drawn on the virtual screen, copied to
// the display, and the virtual screen is cleared for the next.
void draw_frame();
