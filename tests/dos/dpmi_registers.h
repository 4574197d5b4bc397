// The DOS test programs' INT 31h with the six registers a DPMI service takes and gives back, and
// the 16-bit halves that hold its 32-bit values (BX:CX, SI:DI, CX:DX).
#pragma once
#include "platform/types.h"
#include "realpc/extender/extender.h"

struct registers {
    dword eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0;
};

inline bool dpmi(registers& r) { return dpmi_call(r.eax, r.ebx, r.ecx, r.edx, r.esi, r.edi); }

inline dword high(dword v) { return v >> 16; }
inline dword low(dword v) { return v & 0xFFFF; }
inline dword pair(dword hi, dword lo) { return (hi & 0xFFFF) << 16 | (lo & 0xFFFF); }
