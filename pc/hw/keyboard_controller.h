// The keyboard controller's data port 60h. Port 60h returns the current byte, the same byte on
// every read until the next is latched. Bytes from the keyboard wait in a queue: the next one is
// latched (and IRQ 1 raised) only after the previous interrupt was acknowledged at the PIC and
// its handler has returned, as a real keyboard sends its bytes far apart.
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
