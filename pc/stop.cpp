/*
 * Ends the process with a status, after an optional line on standard error; a fault takes the same
 * path under its own status and prefix.
 */
#include "pc/stop.h"
#include <cstdio>
#include <cstdlib>

namespace {

stop_handler on_stop = nullptr;

} // namespace

void machine_stop(int status, const std::string& message) {
    if (on_stop) on_stop(status, message);
    std::fflush(stdout);
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(status);
}

void machine_fault(const std::string& what) {
    machine_stop(stop_status_machine_fault, "vgakit: machine fault: " + what);
}

void set_stop_handler(stop_handler handler) { on_stop = handler; }
