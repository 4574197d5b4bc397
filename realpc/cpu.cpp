// CLI, STI and the interrupt vector table at 0000:0000 on a real PC. INT n itself is in
// entry.S.
#include "platform/cpu.h"
#include "io.h"
#include "platform/memory.h"

void disable_interrupts() { asm volatile("cli" : : : "memory"); }
void enable_interrupts() { asm volatile("sti" : : : "memory"); }

far_ptr get_vector(byte n) {
    dword flags = save_flags_disable();
    far_ptr v = peek_far(0, word(n * 4));
    restore_flags(flags);
    return v;
}

// Both words change together: an interrupt between them would go to half a vector.
void set_vector(byte n, far_ptr handler) {
    dword flags = save_flags_disable();
    poke_far(0, word(n * 4), handler);
    restore_flags(flags);
}
