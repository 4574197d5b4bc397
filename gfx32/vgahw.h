// What the programs rely on from the VGA adapter and its video BIOS, in mode 13h and mode 03h.
// Both the 32-bit graphics library and the real-mode units draw on these facts; how each side
// reaches them differs (DPMI service 0300h and a flat pointer in 32-bit code, int 10h and segment
// A000h in real mode), the values do not.
#pragma once
#include "platform/types.h"

// The DAC: write an entry number to the write index port and the next three writes to the data
// port set its red, green and blue, the index moving on to the next entry after the third. Write
// an entry number to the read index port and the next three reads of the data port give its
// components. The DAC keeps 6 bits per component (0-63).
constexpr word dac_read_index_port = 0x3C7;
constexpr word dac_write_index_port = 0x3C8;
constexpr word dac_data_port = 0x3C9;

// Input status register 1: bit 3 is high while the vertical retrace is under way.
constexpr word input_status_port = 0x3DA;
constexpr byte vertical_retrace_bit = 0x08;

// Video modes set through the video BIOS.
constexpr byte text_mode_80x25 = 0x03;       // 80x25 colour text
constexpr byte graphics_mode_320x200 = 0x13; // 320x200, 256 colours, one byte per pixel

// Video BIOS services on interrupt 10h. Set mode: AH = 00h, AL = mode. Set a block of DAC
// registers: AX = 1012h, BX = first entry, CX = number of entries, ES:DX = table of CX * 3 bytes.
constexpr byte video_bios_interrupt = 0x10;
constexpr byte video_set_mode_function = 0x00;
constexpr word video_set_dac_block_function = 0x1012;

// The mode 13h frame buffer: byte x + 320 * y holds the colour index of pixel (x, y).
constexpr dword frame_buffer_physical = 0xA0000;
constexpr word frame_buffer_segment = 0xA000;
constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int screen_bytes = screen_width * screen_height; // 64000

constexpr int dac_entries = 256;
constexpr int palette_bytes = 3 * dac_entries; // 768
