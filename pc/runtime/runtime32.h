// What the 32-bit program's C library gives it, over DOS and the DPMI host: raw binary file
// access, the heap, and standard output. Files go through the DOS services (dos.h), so every
// call is an interrupt point and errors are DOS's.
#pragma once
#include "platform/runtime32.h"

void heap_fail_after(long successes); // tests: the next requests fail; -1: never fail (the default)

void runtime32_reset(std::size_t dpmi_memory_bytes);
