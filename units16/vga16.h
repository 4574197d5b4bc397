// vga16: the real-mode graphics unit. Mode 13h and text mode through the video BIOS, one
// off-screen surface on the program heap (the virtual screen), whole-surface fill and copy, the
// wait for the vertical retrace, single pixels, lines and PCX pictures.
//
// A surface is named by its segment: its first byte lies at offset 0 of that segment, 320 pixels
// a row, 200 rows. Segment A000h is the mode 13h frame buffer; virtual_seg is the virtual screen.
//
// Pixel address: pixel (x, y) of surface `where` is the byte at offset x + 256y + 64y of `where`,
// formed in 16-bit arithmetic, so it wraps at 65536 and nothing is clipped: x = 320 is column 0
// of the next row, x = -1 the last column of the row above, and (0, 205) is offset 64. An
// address of 64000 or more lies past the end of the 64000-byte surface: put_pixel writes nothing
// there and get_pixel reads 0, so that a stray pixel never touches the memory after a surface.
//
// Run-time errors (the program stops with the report, see pc/runtime16.h): 203 when the heap
// cannot supply a block, 204 when close_virtual_screen names no block the heap handed out (for
// example before any open_virtual_screen, or a second close), and for load_pcx the DOS error
// code of a failing file step.
#pragma once
#include "platform/types.h"

// The virtual screen's heap block, and its segment. Null and 0 until open_virtual_screen; they
// keep their values after close_virtual_screen.
extern far_ptr virtual_screen;
extern word virtual_seg;

void enter_graphics_mode(); // mode 13h: 320x200, 256 colours
void enter_text_mode();     // mode 03h: 80x25 colour text

// Takes 64000 bytes at offset 0 of a segment from the heap; the contents are not cleared.
// Called again while open, it takes a second block and the first is lost.
void open_virtual_screen();
void close_virtual_screen();

void clear_surface(word where, byte color);
void copy_surface(word source, word dest);
// Returns at the start of a vertical retrace; called during one, at the start of the next.
void wait_retrace();

void put_pixel(int16_t x, int16_t y, byte color, word where);
byte get_pixel(int16_t x, int16_t y, word where);
// From (x1, y1) to (x2, y2), both ends included, every pixel through put_pixel. Where the ideal
// line passes halfway between two pixels the diagonal step is taken, so the pixels can depend on
// the direction. Up to a major span (the larger of |x2 - x1| and |y2 - y1|) of 16384 the walk
// is exact. Beyond that the 16-bit accumulator wraps: the line still has major span + 1 pixels
// from (x1, y1) on, but may miss its far end. Spans are 16-bit differences too, so end points
// more than 32767 apart wrap to the other direction, and a span of exactly 32768 draws nothing.
void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, byte color, word where);

// Loads a 256-colour PCX file (128-byte header, run-length stream, marker byte and 768-byte
// palette at the end): reads the whole file into a chain of heap blocks, loads the palette
// (shifted to 6 bits) into all 256 DAC registers, then lays the stream out 320 pixels a row from
// (x, y) on with put_pixel. The header is not read. A byte above C0h is a run of b - C0h pixels
// of the next byte's value; any other byte, C0h included, is one pixel. Decoding stops where the
// marker byte begins; a run code just before it takes the marker as its value.
// The name is passed to DOS as at most 255 characters. The file is opened for reading and
// writing, so a read-only file fails with DOS error 5; every file step that fails stops the
// program with its DOS error code, and 203 when the heap is too small. Nothing is undone then:
// the DAC and the surface are as they were.
// A file too short for a header and a trailer (under 897 bytes) decodes no pixel; its last 768
// bytes are still loaded as the palette when it has that many, and a file under 768 bytes leaves
// the DAC as it was.
void load_pcx(const char* name, int16_t x, int16_t y, word where);
