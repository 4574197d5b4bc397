#include "clipdemo32/clip.h"
#include "gfx32/velmor.h"
#include "kbd32/velmorkb.h"

std::int32_t sx;
std::int32_t sy;

void DrawFrame() {
    // A key acts only while held: the poll that first sees it down reads 1.
    if (keystate(0x4B) == 2) sx = sx - 1;                 // Left
    if (keystate(0x4D) == 2) sx = sx + 1;                 // Right
    if (keystate(0x48) == 2) sy = sy - 1;                 // Up
    if (keystate(0x50) == 2) sy = sy + 1;                 // Down
    if (keystate(0x17) == 2) BottomClip = BottomClip - 1; // I
    if (keystate(0x24) == 2) RightClip = RightClip - 1;   // J
    if (keystate(0x25) == 2) TopClip = TopClip + 1;       // K
    if (keystate(0x26) == 2) LeftClip = LeftClip + 1;     // L
    ClipAndDrawSprite(sx, sy, scrn);
    DrawClippingBorders();
    flip(scrn, screen);
    cls(scrn, 0);
}
