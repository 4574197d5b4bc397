// The machine as a whole: its settings, the power-on reset that puts every device in its
// power-on state in order, and the board's wiring between them. Everything else in pc/ lies
// below this file and never calls it.
#pragma once
#include "pc/host_seam.h"
#include "platform/types.h"
#include <cstddef>
#include <cstdint>

enum class cpu_mode { real_mode, protected_mode };

struct machine_settings {
    cpu_mode mode = cpu_mode::real_mode;
    // Conventional memory in KiB; the real-mode heap ends there.
    unsigned conventional_kb = 640;
    // What the DPMI host lends the 32-bit program's heap, in bytes.
    std::size_t dpmi_memory_bytes = 64u << 20;
    // Stop after this many retraces; 0: never.
    unsigned stop_after_retraces = 0;
    // Refusals a test or a setting can ask of the DPMI host and the extender.
    bool refuse_segment_limit = false;  // DPMI 0008h fails
    bool refuse_interrupt_hook = false; // the extender's chained hook fails
};

// Power-on state for every device, then the given settings. Without a host the PC shows its
// frames to nobody and no key comes (tests).
void machine_reset(const machine_settings& settings, const host_seam* host = nullptr);

// What the host may read of the machine, for its observers: the number of the last retrace
// whose start has been shown, and the PC's memory (the real-mode address space), to name the
// files and texts a program hands its services.
std::uint64_t machine_retrace();
const byte* machine_memory();
std::size_t machine_memory_size();
