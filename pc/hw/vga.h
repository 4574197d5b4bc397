// The VGA: 64 KiB of video memory at A000:0000, the 256-entry DAC with its index state machine on
// ports 3C7h, 3C8h and 3C9h, the input status register 3DAh, and the current mode (03h or 13h).
#pragma once
#include "platform/types.h"

constexpr word port_dac_read_index = 0x3C7;
constexpr word port_dac_write_index = 0x3C8;
constexpr word port_dac_data = 0x3C9;
constexpr word port_input_status = 0x3DA;
constexpr byte status_retrace_bit = 0x08;

constexpr byte mode_text = 0x03;
constexpr byte mode_graphics = 0x13;

void vga_reset();
byte* vga_memory();    // the 64 KiB of video memory (also at pc_memory + A0000h)
const byte* vga_dac(); // 768 bytes: entry n's red, green, blue at 3n..3n+2, 6 bits each
byte vga_mode();
void vga_set_mode(byte mode); // used by the video BIOS: clears video memory
