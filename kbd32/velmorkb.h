// The 32-bit keyboard driver. It takes over the keyboard interrupt (int 9, IRQ 1) through the
// DPMI host and the extender's chained hook and keeps, for the main program to poll, the state
// of every key, a snapshot of those states, a queue of newly pressed keys and a key-event flag.
//
// A key number is a make code of scan code set 1, 0 to 127, as port 60h delivers it; a byte of
// 80h or more is the break code of key number byte - 80h. Every byte counts as a key event of
// its own: the E0h prefix reads as the break of key 60h and the controller's FAh reply as the
// break of key 7Ah, and an extended key shares the key number of its plain twin.
//
// Each interrupt is handed on to the handlers installed before the driver: the previous
// real-mode handler (normally the BIOS, which acknowledges the interrupt and keeps the shift
// states and the type-ahead buffer) is called from the handler, and the hook then goes on into
// the previous protected-mode handler, which on a DPMI host reflects the interrupt to the same
// real-mode handler. The driver empties the type-ahead buffer on every interrupt, so the two
// keystrokes a character key leaves there are gone by the next one.
//
// No byte passes the driver by, however closely it follows the one before (on a DOS machine the
// byte after an E0h prefix comes within a fraction of a millisecond of the prefix's read). The
// handler keeps virtual interrupts disabled from its start to its return, also while it calls
// the real-mode handler, which acknowledges the interrupt: the next byte's interrupt waits until
// the whole chain has returned and the hook's stack is free, and only then comes, into the
// driver. (Were it to come earlier, it would find the stack in use and go straight on to the
// previous handlers.) And it empties the type-ahead buffer, with its slow DOS calls, before it
// reads port 60h, so that the previous handler's runs read the same byte soon after it, before
// the keyboard can have put the next one in its place: a controller that takes back a byte's
// interrupt when the byte is read would leave that one to the BIOS alone.
#pragma once
#include "platform/types.h"

typedef byte keyarray[128];

// 1: the key is down, 0: up. Written by the handler, cleared by kb_init.
extern keyarray keyb;
// Each key's state when it was last looked at: by keystate for that key, or by the handler,
// which copies all of keyb here on every interrupt before it applies the new byte.
extern keyarray oldkeyb;
// Make codes of newly pressed keys, oldest first; numkeyspressed (0 to 20) of them are valid.
// A make code that finds the queue full is not queued.
extern byte keyspressed[20];
extern byte numkeyspressed;
// 1 when a make code has arrived since the last keypress() or kb_init, typematic repeats too.
extern byte keyevent;
// 1 while the handler is installed: after a kb_init that made the hook, until kb_exit. A
// kb_init whose hook the extender refused leaves it 0, with nothing installed and virtual
// interrupts enabled; no key state changes then, so a caller that waits for a key should look
// here first.
extern byte kb_installed;

// Clears keyb, oldkeyb and keyevent (not the queue), saves the protected-mode and real-mode
// int 9 vectors and hooks the protected-mode one. Ignored while the driver is installed: a
// second hook would chain the driver to itself.
void kb_init();
// Puts back the protected-mode int 9 vector that kb_init found. Ignored unless installed. The
// key states, the queue and the flag keep their last values.
void kb_exit();
// Classifies key k against its snapshot and renews the snapshot: 0 up (and up when last looked
// at), 1 pressed since, 2 held down, 3 released since. A k of 128 or more names no key: 0, and
// nothing is touched.
byte keystate(byte k);
// Returns keyevent and clears it.
byte keypress();
// Empties the queue; its entries stay as they are.
void kb_clearbuf();
// The interrupt handler; only the hook made by kb_init calls it. In order: virtual interrupts
// disabled, the type-ahead buffer emptied, port 60h read once, the queue, the snapshot, the key's
// state and the flag, then the previous real-mode handler called; it returns with virtual
// interrupts still disabled, and the interrupt's return restores what the interrupted code had.
void pm_kb_handler();
