#include "clipdemo32/clip.h"

sprite_type sprite;
std::int32_t LeftClip;
std::int32_t RightClip;
std::int32_t TopClip;
std::int32_t BottomClip;
scrntype scrn;

void ClipAndDrawSprite(std::int32_t x, std::int32_t y, scrntype scrn) {
    if (x >= RightClip) return;
    if (std::int64_t(x) <= std::int64_t(LeftClip) - 32) return;
    if (y >= BottomClip) return;
    if (std::int64_t(y) <= std::int64_t(TopClip) - 32) return;

    // The clipping is done here, once, by narrowing the column range [gx, tw) and the row range
    // [gy, th); the copy below tests no pixel. Column 0 and row 0 are never drawn. The bounds are
    // worked out in 64 bits so that no edge or position, however far out, can overflow them.
    std::int64_t gx = 1, tw = 32, gy = 1, th = 32;
    if (LeftClip > x) gx += std::int64_t(LeftClip) - x;
    if (std::int64_t(RightClip) < std::int64_t(x) + 32) tw = std::int64_t(RightClip) - x;
    if (TopClip > y) gy += std::int64_t(TopClip) - y;
    if (std::int64_t(BottomClip) < std::int64_t(y) + 32) th = std::int64_t(BottomClip) - y;

    // A window that reaches past the surface is cut to it as well, so that x + i stays in 0..319
    // and y + j in 0..199: the demo's own edges never need this, a wider window would.
    if (gx < -std::int64_t(x)) gx = -std::int64_t(x);
    if (tw > 320 - std::int64_t(x)) tw = 320 - std::int64_t(x);
    if (gy < -std::int64_t(y)) gy = -std::int64_t(y);
    if (th > 200 - std::int64_t(y)) th = 200 - std::int64_t(y);

    for (std::int64_t i = gx; i < tw; ++i)
        for (std::int64_t j = gy; j < th; ++j) scrn[(y + j) * 320 + (x + i)] = sprite[i + 32 * j];
}

void DrawClippingBorders() {
    const std::int16_t left = std::int16_t(LeftClip), right = std::int16_t(RightClip);
    const std::int16_t top = std::int16_t(TopClip), bottom = std::int16_t(BottomClip);
    line(left, top, right, top, 15, scrn);
    line(left, top, left, bottom, 14, scrn);
    line(right, top, right, bottom, 14, scrn);
    line(left, bottom, right, bottom, 15, scrn);
}
