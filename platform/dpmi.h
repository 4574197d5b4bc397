// The DPMI host, as the 32-bit program sees it. Each service returns true on success (carry
// clear). The program's code and data selectors share one base B, which 0006h reports: linear
// address L lies at program address L - B, so conventional memory and the frame buffer at
// 0xA0000 are reachable by pointer once the selectors' limits cover all of memory.
#pragma once
#include "platform/types.h"
#include <cstdint>

// The published 50-byte real-mode call structure. Its dwords lie on 4-byte boundaries anyway;
// packing to 2 only drops the tail padding a compiler would add.
#pragma pack(push, 2)
struct dpmi_real_mode_call {
    dword edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    word flags, es, ds, fs, gs, ip, cs, sp, ss;
};
#pragma pack(pop)
static_assert(sizeof(dpmi_real_mode_call) == 50);

// The selectors the extender set up for the program, and the offset of one of its routines in
// the code selector: {pm_code_offset(r), program_code_selector()} is the routine's address.
word program_code_selector();
word program_data_selector();
dword pm_code_offset(void (*r)());

bool dpmi_get_segment_base(word selector, std::uintptr_t& base);  // 0006h
bool dpmi_set_segment_limit(word selector, std::uintptr_t limit); // 0008h
std::uintptr_t segment_limit(word selector);        // what LSL reads: the limit now in force
bool dpmi_get_real_mode_vector(byte n, far_ptr& v); // 0200h
bool dpmi_set_real_mode_vector(byte n, far_ptr v);  // 0201h
bool dpmi_get_pm_vector(byte n, pm_address& v);     // 0204h
bool dpmi_set_pm_vector(byte n, pm_address v);      // 0205h
bool dpmi_simulate_real_mode_interrupt(byte n, dpmi_real_mode_call& r); // 0300h
// Calls the real-mode procedure at r.cs:r.ip with an IRET frame; r.ss:r.sp = 0:0 asks the host
// for a stack. stack_words are copied from the protected-mode stack (the kit passes 0).
bool dpmi_call_real_mode_iret(dpmi_real_mode_call& r, word stack_words); // 0302h
// A real-mode address that, when called, runs `procedure` with `r` as its register block.
bool dpmi_allocate_real_mode_callback(pm_address procedure, dpmi_real_mode_call* r,
                                      far_ptr& callback);                 // 0303h
bool dpmi_free_real_mode_callback(far_ptr callback);                      // 0304h
bool dpmi_lock_linear_region(std::uintptr_t linear, std::uintptr_t size); // 0600h
// Return the virtual interrupt state before the call: 1 enabled, 0 disabled.
byte dpmi_get_and_disable_virtual_interrupts(); // 0900h
byte dpmi_get_and_enable_virtual_interrupts();  // 0901h
