// Stopping the machine: a program's exit, a run-time error, a machine fault, a retrace limit.
// Depends on nothing, so that every part of the PC may stop it.
#pragma once
#include <string>

// Exit statuses of the machine's own, distinct from any program's.
constexpr int stop_status_retrace_limit = 120;
constexpr int stop_status_machine_fault = 121;

// Stops the machine: prints `message` (if not empty) as one line on standard error and ends the
// process with `status`. Tests replace the handler (it must not return, so a test's handler
// throws) to observe stops in-process.
[[noreturn]] void machine_stop(int status, const std::string& message);
[[noreturn]] void machine_fault(const std::string& what); // status stop_status_machine_fault
using stop_handler = void (*)(int status, const std::string& message);
void set_stop_handler(stop_handler handler); // null restores the default
