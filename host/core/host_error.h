// The host's one kind of failure: a bad setting, an unreadable key script, a file that cannot be
// written. host_boot and the frame writers turn it into one line on standard error and exit
// status 2; tests catch it.
#pragma once
#include <stdexcept>
#include <string>

struct host_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The host's own exit statuses, beside the machine's (pc/stop.h) and the program's.
constexpr int host_status_bad_setting = 2;     // before the program starts
constexpr int host_status_output_failed = 122; // an output the run was asked for was not written
constexpr int host_status_display_lost = 123;  // the window's display went away

// "vgakit: <message>" on standard error, then exit status host_status_bad_setting.
[[noreturn]] void host_fail(const std::string& message);

// What a part of the host that can fail while the program runs (an output that cannot be
// written) is handed by the core when it starts: the function that ends the run, finishing the
// other outputs, with `why` as one line and `status` as the exit status. It does not return.
using run_ender = void (*)(int status, const std::string& why);
