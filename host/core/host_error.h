// The host's one kind of failure: a bad setting, an unreadable key script, a file that cannot be
// written. host_boot and the frame writers turn it into one line on standard error and exit
// status 2; tests catch it.
#pragma once
#include <stdexcept>
#include <string>

struct host_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "vgakit: <message>" on standard error, then exit status 2.
[[noreturn]] void host_fail(const std::string& message);
