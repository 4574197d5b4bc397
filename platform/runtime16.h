// What the real-mode programs' language runtime gives them: the heap in conventional memory,
// the run-time error report, halting with an exit code, and clearing the text screen.
#pragma once
#include "platform/types.h"

// Takes `size` bytes (1 to 65520) lying within one segment; paragraph_aligned puts the block at
// offset 0 of its segment. An exhausted heap stops the program with run-time error 203.
far_ptr heap_get(word size, bool paragraph_aligned = false);
// Gives a block back. A release that names no block the heap handed out (null, released
// already, a wrong size) stops the program with run-time error 204.
void heap_free(far_ptr block, word size);

// "Runtime error NNN at SSSS:OOOO." and CR LF on the console, then exit code NNN.
[[noreturn]] void runtime_error(word number);
[[noreturn]] void halt(word exit_code);
// Clears the text screen and puts the cursor at the top left.
void clear_text_screen();
