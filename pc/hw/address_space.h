// The real-mode address space: 1 MiB plus the 64 KiB that segment FFFFh reaches past it.
// Segment:offset is seg*16 + off. The interrupt vector table lies at 0000:0000, the BIOS data
// area at 0040:0000, and the 64 KiB at A000:0000 are the VGA's video memory.
//
// Real-mode programs reach this memory only through platform/memory.h; the protected-mode program
// reaches it through plain pointers, since its flat data space is the host's address space
// (see dpmi_host.h: linear address L lies at host address pc_memory + L).
#pragma once
#include "platform/memory.h"

constexpr dword address_space_size = 0x110000;
constexpr word bios_data_segment = 0x0040;
constexpr word video_segment = 0xA000;
constexpr dword video_memory_size = 0x10000;

extern byte pc_memory[address_space_size];

constexpr dword linear_address(word segment, word offset) { return (dword(segment) << 4) + offset; }

// A host pointer to count bytes at segment:offset, or null when they do not lie wholly inside
// the address space. Used by the BIOS and DOS to move whole blocks (a DAC table, a file read).
byte* memory_block(word segment, word offset, dword count);
