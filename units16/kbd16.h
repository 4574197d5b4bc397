// kbd16: the real-mode keyboard unit. While installed it owns interrupt 9 and keeps, for each
// key number 0-127 (a set 1 make code), whether the key is down now (key_down) and whether it
// has gone down since install_keyboard (key_hit). Every byte is handed on to the handler that
// was there before, which acknowledges the keyboard and keeps the BIOS shift state; the
// type-ahead buffer is then emptied, so no keystroke reaches DOS as a character meanwhile.
//
// The prefix byte E0h is a key byte like any other (it clears key_down[60h]), so each extended
// key shares the entry of its twin: the separate arrows with the keypad, right Ctrl and Alt with
// the left ones.
//
// install_keyboard while already installed, and remove_keyboard while not installed, do
// nothing: the first would make the handler its own predecessor, the second would put back a
// vector that was never saved.
#pragma once
#include "platform/types.h"

extern byte key_down[128];
extern byte key_hit[128];
// The interrupt 9 handler in force when install_keyboard ran.
extern far_ptr old_keyboard_vector;

// Key numbers of the keys that type no character, in the unit's order.
constexpr byte scan_esc = 0x01;
constexpr byte scan_backspace = 0x0E;
constexpr byte scan_ctrl = 0x1D;
constexpr byte scan_left_shift = 0x2A;
constexpr byte scan_caps_lock = 0x3A;
constexpr byte scan_f1 = 0x3B;
constexpr byte scan_f2 = 0x3C;
constexpr byte scan_f3 = 0x3D;
constexpr byte scan_f4 = 0x3E;
constexpr byte scan_f5 = 0x3F;
constexpr byte scan_f6 = 0x40;
constexpr byte scan_f7 = 0x41;
constexpr byte scan_f8 = 0x42;
constexpr byte scan_f9 = 0x43;
constexpr byte scan_f10 = 0x44;
constexpr byte scan_scroll_lock = 0x46;
constexpr byte scan_tab = 0x0F;
constexpr byte scan_enter = 0x1C;
constexpr byte scan_right_shift = 0x36;
constexpr byte scan_pad_star = 0x37;
constexpr byte scan_alt = 0x38;
constexpr byte scan_home = 0x47;
constexpr byte scan_up = 0x48;
constexpr byte scan_page_up = 0x49;
constexpr byte scan_pad_minus = 0x4A;
constexpr byte scan_left = 0x4B;
constexpr byte scan_pad_5 = 0x4C;
constexpr byte scan_right = 0x4D;
constexpr byte scan_pad_plus = 0x4E;
constexpr byte scan_end = 0x4F;
constexpr byte scan_down = 0x50;
constexpr byte scan_page_down = 0x51;
constexpr byte scan_insert = 0x52;
constexpr byte scan_delete = 0x53;
constexpr byte scan_num_lock = 0x45;

// Clears both arrays, saves the interrupt 9 vector and puts keyboard_isr in its place.
void install_keyboard();
// Puts the saved vector back; the arrays keep their contents.
void remove_keyboard();
// The interrupt 9 handler: entered by the processor, never called by the program.
void keyboard_isr();
// Runs the handler at `vector` as an interrupt would: flags pushed, then a far call.
void call_old_keyboard(far_ptr vector);
// The make code of the key that types `ch` on a US keyboard (either case, either character of
// the key), or 0 for a byte no key types: control characters, DEL and bytes of 80h or more.
byte scan_code_of(byte ch);
