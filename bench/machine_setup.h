// The machines the benchmarks run on: powered on afresh, as a test's are.
#pragma once
#include "gfx32/velmor.h"
#include "pc/machine.h"
#include "pc/runtime32.h"

// A 32-bit program's machine in mode 13h with `screen` bound and a 64000-byte back buffer from
// the program heap.
inline scrntype protected_mode_13h() {
    machine_reset(machine_settings{.mode = cpu_mode::protected_mode});
    initmg();
    Setmode(0x13);
    return static_cast<scrntype>(heap_alloc(64000));
}

// The folder that holds the kit's sprite.pcx.
inline const char* assets_dir() { return VGAKIT_SOURCE_DIR "/assets"; }
