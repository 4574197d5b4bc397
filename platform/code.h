// Code addresses of a real-mode program's own routines, for interrupt vectors, and calls
// through a vector to another program's handler.
#pragma once
#include "platform/types.h"

typedef void (*routine)();

// The far address at which `r` can be entered as an interrupt handler: the processor pushes the
// flags and the return address, the handler's registers are saved and its data segment loaded,
// and it returns with IRET. The same routine always gets the same address.
far_ptr code_address(routine r);
// Runs the interrupt handler at `at` as the processor would: PUSHF, then a far call; its IRET
// restores the flags. Used to chain to the handler that was in a vector before.
void call_interrupt_routine(far_ptr at);
