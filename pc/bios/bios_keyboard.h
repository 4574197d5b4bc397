// The BIOS keyboard: the int 9 handler at F000:E987 and the int 16h services, over the BIOS data
// area's shift states and type-ahead buffer.
#pragma once
#include "platform/types.h"

constexpr far_ptr bios_keyboard_handler = {0xE987, 0xF000};
constexpr far_ptr bios_keyboard_services = {0xE82E, 0xF000};

// BIOS data area, segment 0040h.
constexpr word bda_shift_flags = 0x0017;  // bit 0 right shift, 1 left shift, 2 ctrl, 3 alt,
                                          // 4 scroll lock, 5 num lock, 6 caps lock, 7 insert
constexpr word bda_shift_flags2 = 0x0018; // bits 4, 5, 6: scroll, num, caps lock held down
constexpr word bda_buffer_head = 0x001A;
constexpr word bda_buffer_tail = 0x001C;
constexpr word bda_buffer_start = 0x001E;
constexpr word bda_buffer_end = 0x003E;      // one past the last byte
constexpr word bda_keyboard_flags3 = 0x0096; // bit 1: last byte was the E0h prefix

void bios_keyboard_install(); // places both routines, points vectors 9 and 16h at them, empties
                              // the buffer
// Whether a keystroke waits in the type-ahead buffer, and taking it (scan code high, ASCII low).
bool bios_keystroke_waiting();
word bios_take_keystroke();
// Waits, with interrupts enabled, until a keystroke is in the buffer (BIOS and DOS input).
void wait_for_keystroke();
