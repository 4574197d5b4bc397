// OUTORDER.COM: standard output and standard error in turn, one line each, the last line with no
// line end, then exit code 3: what a run of it shows must keep that order.
#include "platform/runtime32.h"
#include <cstring>

namespace {

void out(const char* text) { write_stdout(text, std::strlen(text)); }
void err(const char* text) { write_stderr(text, std::strlen(text)); }

} // namespace

int main() {
    out("1 standard output\r\n");
    err("2 standard error\r\n");
    err("3 standard error\r\n");
    out("4 standard output\r\n");
    err("5 standard error, no line end");
    return 3;
}
