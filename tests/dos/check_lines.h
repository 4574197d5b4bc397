// The DOS test programs' lines of results, as the tests that run them read them: "ok WHAT", or
// "FAIL WHAT: found XXXXXXXX" with the value found in hex, each ended by CR LF and written
// through `write` (a function that takes zero-ended text).
#pragma once
#include "platform/types.h"

template <typename Write> void write_check(Write write, const char* what, bool ok, dword found) {
    write(ok ? "ok " : "FAIL ");
    write(what);
    if (!ok) {
        char digits[9];
        for (int i = 7; i >= 0; --i, found >>= 4) digits[i] = "0123456789ABCDEF"[found & 15];
        digits[8] = 0;
        write(": found ");
        write(digits);
    }
    write("\r\n");
}
