// The C library functions the 32-bit sources call through <cstring> and <cstdlib>, and those
// the compiler itself may call: block moves and fills, comparison, string length, abs.
// The block operations are the 386's string instructions.
#include "platform/types.h"
#include <stddef.h>

extern "C" {

void* memcpy(void* to, const void* from, size_t n) {
    void* d = to;
    asm volatile("movl %%ecx, %%edx\n\t"
                 "shrl $2, %%ecx\n\t"
                 "rep movsl\n\t"
                 "movl %%edx, %%ecx\n\t"
                 "andl $3, %%ecx\n\t"
                 "rep movsb"
                 : "+D"(d), "+S"(from), "+c"(n)
                 :
                 : "edx", "memory");
    return to;
}

// A copy to a higher address that overlaps goes backwards.
void* memmove(void* to, const void* from, size_t n) {
    auto* d = static_cast<byte*>(to);
    const auto* s = static_cast<const byte*>(from);
    if (d <= s || d >= s + n) return memcpy(to, from, n);
    d += n - 1;
    s += n - 1;
    asm volatile("std\n\t"
                 "rep movsb\n\t"
                 "cld"
                 : "+D"(d), "+S"(s), "+c"(n)
                 :
                 : "memory");
    return to;
}

void* memset(void* to, int value, size_t n) {
    void* d = to;
    dword fill = byte(value) * 0x01010101u;
    asm volatile("movl %%ecx, %%edx\n\t"
                 "shrl $2, %%ecx\n\t"
                 "rep stosl\n\t"
                 "movl %%edx, %%ecx\n\t"
                 "andl $3, %%ecx\n\t"
                 "rep stosb"
                 : "+D"(d), "+c"(n)
                 : "a"(fill)
                 : "edx", "memory");
    return to;
}

int memcmp(const void* a, const void* b, size_t n) {
    const auto* x = static_cast<const byte*>(a);
    const auto* y = static_cast<const byte*>(b);
    for (size_t i = 0; i < n; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

size_t strlen(const char* s) {
    size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

int abs(int v) { return v < 0 ? -v : v; }
}
