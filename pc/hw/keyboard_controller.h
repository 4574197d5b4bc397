// The keyboard controller's data port 60h. Port 60h returns the current byte, the same byte on
// every read until the next is latched. Bytes from the keyboard wait in a queue, and are handed
// over as a DOS machine hands them over:
//
//   - The byte after a prefix (E0h, or E1h of Pause) follows it at once: as soon as the prefix
//     has been read at port 60h, the byte after it is latched in its place and IRQ 1 raised for
//     it, which the PIC delivers once the prefix's interrupt has been acknowledged and interrupts
//     are enabled. So a handler that is still at work after the acknowledgement meets the next
//     byte's interrupt there, as on a DOS emulator, whose second byte comes within a fraction of
//     a millisecond of the first read.
//   - Every other byte is latched (and IRQ 1 raised) only after the previous interrupt was
//     acknowledged at the PIC and its handler has returned, as a keyboard sends its key events
//     far apart.
#pragma once
#include "platform/types.h"

void keyboard_controller_reset();
void keyboard_send(byte b);        // a byte from the keyboard (key script, window)
void keyboard_put_on_line(byte b); // latch b now and raise IRQ 1, whatever is under way (tests)
byte keyboard_data();              // what port 60h reads
// Called when the outermost interrupt handler has returned: latches the next queued byte if the
// previous one was acknowledged.
void keyboard_interrupt_returned();
bool keyboard_idle(); // nothing queued and nothing waiting for the processor
