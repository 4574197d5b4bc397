// The machine as a whole: its settings, power-on reset and stopping.
#pragma once
#include "pc/types.h"
#include <cstddef>
#include <string>

enum class cpu_mode { real_mode, protected_mode };

struct machine_settings {
    cpu_mode mode = cpu_mode::real_mode;
    // The retrace clock: real time (a window) or virtual, advanced by status reads (headless).
    bool real_time_clock = false;
    // Conventional memory in KiB; the real-mode heap ends there (runtime16.h).
    unsigned conventional_kb = 640;
    // What the DPMI host lends the 32-bit program's heap, in bytes (runtime32.h).
    std::size_t dpmi_memory_bytes = 64u << 20;
    // Stop after this many retraces; 0: never.
    unsigned stop_after_retraces = 0;
    // Refusals a test or a setting can ask of the DPMI host and the extender.
    bool refuse_segment_limit = false;  // DPMI 0008h fails
    bool refuse_interrupt_hook = false; // the extender's chained hook fails
};

// Power-on state for every device, then the given settings.
void machine_reset(const machine_settings& settings);
const machine_settings& current_settings();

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
