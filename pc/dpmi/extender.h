// The DOS extender's chained interrupt hook. It builds a wrapper with a stack of its own, locks
// both (DPMI 0600h), reads the current protected-mode vector (0204h) and points the vector at the
// wrapper (0205h). On each interrupt the wrapper calls the handler named by the record, then
// goes on into the handler that was current when the hook was made. While the wrapper's stack is
// in use, a further interrupt skips the handler and goes straight on.
#pragma once
#include "platform/extender.h"

void extender_reset(bool refuse_interrupt_hook); // refuse: every hook fails
