// The real-mode runtime (platform/runtime16.h) on the emulated PC, and what tests ask of it.
#pragma once
#include "platform/runtime16.h"

dword heap_free_bytes();

void runtime16_reset(unsigned conventional_kb);
