// main's arguments from the command tail in the PSP (offset 80h of the program: its selectors'
// base is the PSP's): a length byte, the characters, words split at blanks. argv[0] is empty, as
// the program's own name is not at hand.
#include "platform/types.h"
#include <cstdint>

// The PSP's command tail, placed at offset 80h by the linker script.
extern "C" const volatile byte __psp_command_tail[128];

namespace {

constexpr int max_arguments = 32;

char words[128 + max_arguments];
char empty_name[] = "";
char* argv[max_arguments + 2];

bool blank(char c) { return c == ' ' || c == '\t'; }

} // namespace

// argc in the low dword, argv in the high one: EAX and EDX for the start's call of main.
extern "C" unsigned long long extender_arguments() {
    const volatile byte* tail = __psp_command_tail;
    byte length = tail[0] < 127 ? tail[0] : 127;
    int argc = 0;
    argv[argc++] = empty_name;
    char* at = words;
    for (byte i = 0; i < length && argc <= max_arguments;) {
        while (i < length && blank(char(tail[1 + i]))) ++i;
        if (i == length || tail[1 + i] == '\r') break;
        argv[argc++] = at;
        while (i < length && !blank(char(tail[1 + i])) && tail[1 + i] != '\r')
            *at++ = char(tail[1 + i++]);
        *at++ = 0;
    }
    argv[argc] = nullptr;
    return dword(argc) |
           (static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(argv)) << 32);
}
