// The VGA: 64 KiB of video memory at A000:0000, the 256-entry DAC with its index state machine on
// ports 3C7h, 3C8h and 3C9h, the input status register 3DAh, and the current mode (03h or 13h).
#pragma once
// Its ports and modes are in pc/pc_facts.h.
#include "platform/types.h"

void vga_reset();
byte* vga_memory();    // the 64 KiB of video memory (also at pc_memory + A0000h)
const byte* vga_dac(); // 768 bytes: entry n's red, green, blue at 3n..3n+2, 6 bits each
byte vga_mode();
void vga_set_mode(byte mode); // used by the video BIOS: clears video memory
