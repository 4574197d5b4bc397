// The DPMI host, as the 32-bit program sees it. Each service returns true on success (carry
// clear). The program's flat data space is the host's address space; the base B that 0006h
// reports for it is chosen so that linear address L lies at program address L - B, that is at
// pc_memory + L: conventional memory and the frame buffer at 0xA0000 are reachable by pointer
// once near-pointer access is on.
//
// Every service is an interrupt point. A trace of the function numbers called can be switched on.
#pragma once
#include "platform/dpmi.h"
#include <vector>

void dpmi_reset(bool refuse_segment_limit); // refuse: 0008h fails
void dpmi_trace_start();
std::vector<word> dpmi_trace_stop();
// In protected mode, delivers hardware interrupt n through the protected-mode vector table; the
// host's default handler reflects it to the real-mode vector.
void dpmi_deliver_interrupt(byte n);
