// The drawing side of the clipping demo: the sprite, the four clip edges, the clipped copy of the
// sprite into a surface and the outline of the clip window.
//
// The edges are the outline's own coordinates: sprite pixels appear only strictly inside them,
// at (X, Y) with LeftClip < X < RightClip and TopClip < Y < BottomClip. Edges in any order are
// allowed; a crossed window has no inside and is still outlined.
#pragma once
#include "gfx32/velmor.h"
#include <cstdint>

// 32x32 colour indices, row by row: cell (c, r) at c + 32 * r.
typedef byte sprite_type[1024];

extern sprite_type sprite;
extern std::int32_t LeftClip;
extern std::int32_t RightClip;
extern std::int32_t TopClip;
extern std::int32_t BottomClip;
extern scrntype scrn;   // the back buffer, which DrawClippingBorders draws into
extern std::int32_t sx; // the sprite's place: where its cell (0, 0) goes
extern std::int32_t sy;

// Copies sprite cells (1..31, 1..31) with (x, y) as the place of cell (0, 0), keeping to the
// inside of the clip window and to the 320x200 surface. Colour 0 is copied like any other.
void ClipAndDrawSprite(std::int32_t x, std::int32_t y, scrntype scrn);
// Top and bottom edges in colour 15, left and right in 14, drawn top, left, right, bottom: the
// top corners end in 14, the bottom corners in 15.
void DrawClippingBorders();
// One pass of the frame loop after its test for Escape, without the wait for the retrace: the
// held keys move the sprite and pull the edges in, the frame is built in `scrn`, copied to the
// display and cleared.
void DrawFrame();
