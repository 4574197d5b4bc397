// The video BIOS, interrupt 10h: function 00h sets a mode (clearing video memory), AX = 1012h
// loads CX DAC registers from BX on from the table at ES:DX. It reaches the DAC through the same
// ports a program uses.
#pragma once
#include "platform/types.h"

constexpr far_ptr video_bios_entry = {0xF065, 0xF000};
void video_bios_install(); // places the routine and points vector 10h at it
