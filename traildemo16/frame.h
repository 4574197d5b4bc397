// The frame of traildemo16: the sprite's place, the pattern, and one pass of the frame loop
// without its wait for the retrace.
#pragma once
#include "platform/types.h"

// Cell (c, r) is sprite_cells[c][r], c and r from 1 to 32; index 0 of both is unused.
extern byte sprite_cells[33][33];
extern int16_t spr_x, spr_y;

void draw_transparent_sprite(int16_t x, int16_t y, byte transparent, word where);
void draw_pattern();
void move_sprite();
// The keys move the sprite, which is drawn over what earlier frames left on the virtual screen
// (nothing clears it), and the virtual screen is copied to the display.
void draw_frame();
