// The 32-bit graphics library: video mode, the frame buffer and off-screen surfaces, the DAC
// palette and fades, lines, boxes, rectangle copies, scaled copies and PCX pictures.
//
// A surface is 64000 bytes of colour indices, 320 a row, 200 rows, pixel (x, y) at x + 320 * y;
// a scrntype points at its first byte. `screen` names the mode 13h frame buffer once initmg has
// bound it. The library reaches the machine only through ports, the DPMI host and the C library.
//
// Inputs outside the drawing limits. Within the limits (line's spans |x2 - x| and |y2 - y| at
// most 16383, 32766 for straight and 45-degree lines; box/xfer corners on the surface with
// x2 >= x - 1; scale_xfer corners on the surfaces with d.x < d.x2 and d.y < d.y2) each primitive
// does exactly what its comment says. Outside them:
// - line draws the true line between its end points, clipped to the screen: a longer line is cut
//   at its middle point until every piece is within the 16-bit walk's reach.
// - box and xfer draw the part of the rectangle that lies on the 320x200 surface; a rectangle
//   that is empty (x2 < x or y2 < y) or wholly off the surface draws nothing.
// - scale_xfer draws nothing unless d.x < d.x2 and d.y < d.y2. Otherwise every destination pixel
//   takes the same source sample as within the limits; a pixel off the destination surface is
//   not written, nor is one whose sample lies off the source surface.
// - loadPCX: see below.
#pragma once
#include "platform/types.h"
#include <cstdint>

typedef byte* scrntype;
// 256 entries of red, green, blue, entry n at bytes 3n..3n+2, 6-bit DAC values.
typedef byte paltype[768];

struct rect {
    std::int16_t x, y, x2, y2;
};

extern scrntype screen;

// Video mode through the video BIOS (int 10h, AH = 0, AL = mode); the outcome is not examined.
void Setmode(byte mode);
// Binds `screen` to the frame buffer at physical A0000h. Near-pointer access to the whole linear
// address space must be on.
void initmg();
void flip(scrntype src, scrntype dst);        // copies 64000 bytes, source first
void near_scrcpy(scrntype src, scrntype dst); // the same
void cls(scrntype scrn, byte col);            // fills 64000 bytes with col
// Returns at the start of a vertical retrace; called during one, at the start of the next.
void waitretrace();

// Reads a raw 768-byte palette file into p. A file that cannot be opened or holds fewer than
// 768 bytes leaves p as it was.
void loadpal(const char* name, paltype p);
void getpal(paltype p);                           // the 256 DAC entries, each value AND 3Fh
void getcol(byte col, byte& r, byte& g, byte& b); // one DAC entry, each value AND 3Fh
void pal(byte c, byte r, byte g, byte b);
void setpal(const paltype pal);
// Fades step every component by one unit per retrace until all are at their targets, loading
// the working palette after each retrace, the last (unchanged) one included.
void fade_in(byte r, byte g, byte b, const paltype p1);  // from all (r, g, b) to p1
void fade_out(byte r, byte g, byte b, const paltype p1); // from p1 to all (r, g, b)

// From (x, y) to (x2, y2) inclusive; the points off the 320x200 area are skipped.
void line(std::int16_t x, std::int16_t y, std::int16_t x2, std::int16_t y2, byte col,
          scrntype scrn);
// Columns x to x2 of rows y to y2, all inclusive.
void box(std::int16_t x, std::int16_t y, std::int16_t x2, std::int16_t y2, byte col, scrntype dst);
void xfer(std::int16_t x, std::int16_t y, std::int16_t x2, std::int16_t y2, scrntype src,
          scrntype dst);
// Copies s of src into d of dst in 6-bit fixed point: columns d.x to d.x2 - 1, rows d.y to d.y2.
// A reversed source pair mirrors the copy.
void scale_xfer(rect s, rect d, scrntype src, scrntype dst);

// Loads a 320x200 256-colour PCX picture: its 64000 pixels into scrn and its palette, converted
// to 6 bits, into pal. Returns 0 when loaded, 255 when not:
// - no memory for the pixel stream: 255, pal holds the palette, scrn is untouched;
// - the file cannot be opened or is shorter than a header and a palette (896 bytes): 255, pal
//   and scrn untouched;
// - a stream that ends before 64000 pixels (a short file or a short read) fills the pixels its
//   bytes give and leaves the rest of scrn as it was: 0;
// - a run that would pass pixel 64000 is cut there.
byte loadPCX(const char* name, paltype pal, scrntype scrn);
