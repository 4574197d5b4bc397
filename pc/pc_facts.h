// The PC's facts that its devices, its BIOS and the host's observers all name: the I/O ports
// of the devices the kit's programs use, and the VGA's video modes. The programs have the same
// facts under the same names on their side of the layers (gfx32/vgahw.h for the VGA, the
// keyboard units for port 60h); the PC does not include them.
#pragma once
#include "platform/types.h"

// The VGA's DAC: an entry number written to the write index port, then three writes to the data
// port set its red, green and blue; an entry number written to the read index port, then three
// reads of the data port give them. Input status register 1: bit 3 high during the retrace.
constexpr word dac_read_index_port = 0x3C7;
constexpr word dac_write_index_port = 0x3C8;
constexpr word dac_data_port = 0x3C9;
constexpr word input_status_port = 0x3DA;
constexpr byte vertical_retrace_bit = 0x08;

// The keyboard controller: the byte from the keyboard at the data port; the status and command
// port beside it.
constexpr word keyboard_data_port = 0x60;
constexpr word keyboard_command_port = 0x64;

// The interrupt controller's command port, and the command that ends the interrupt in service.
constexpr word pic_command_port = 0x20;
constexpr byte pic_end_of_interrupt = 0x20;

// Video modes set through the video BIOS.
constexpr byte text_mode_80x25 = 0x03;
constexpr byte graphics_mode_320x200 = 0x13;
