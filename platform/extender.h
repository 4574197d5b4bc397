// The DOS extender's chained interrupt hook. It builds a wrapper with a stack of its own, locks
// both (DPMI 0600h), reads the current protected-mode vector (0204h) and points the vector at the
// wrapper (0205h). On each interrupt the wrapper calls the handler named by the record, then
// goes on into the handler that was current when the hook was made. While the wrapper's stack is
// in use, a further interrupt skips the handler and goes straight on.
#pragma once
#include "platform/types.h"

// The extender's record for an interrupt handler's addresses.
struct vector_record {
    dword size;
    dword pm_offset;
    word pm_selector;
    word rm_offset;
    word rm_segment;
};

// Returns 0 when hooked, non-zero when the extender could not build or lock the wrapper.
int extender_chain_pm_interrupt(byte n, const vector_record& handler);
