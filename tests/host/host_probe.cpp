// Stands in for the PC in the host's process tests: boots the host from the environment as a
// program's start-up does, reports the machine settings it got, then runs `retraces` retrace
// starts (the first argument, default 0) and prints the key bytes each one delivered.
// Retraces 1 and 2 are in text mode, the rest in mode 13h with a frame and palette that
// depend on the retrace number, so tests can tell the frames apart.
#include "host/core/host.h"
#include "tests/host/probe_frame.h"
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    machine_settings m = host_boot(cpu_mode::real_mode);
    std::printf("conventional_kb=%u dpmi_memory_bytes=%zu "
                "stop_after_retraces=%u refuse_segment_limit=%d refuse_interrupt_hook=%d\n",
                m.conventional_kb, m.dpmi_memory_bytes, m.stop_after_retraces,
                m.refuse_segment_limit, m.refuse_interrupt_hook);
    unsigned long retraces = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 0;
    std::vector<byte> memory(0x10000), dac(768), keys;
    for (unsigned long n = 1; n <= retraces; ++n) {
        probe_frame(n, memory.data(), dac.data());
        host_show_frame(n, memory.data(), dac.data(), probe_mode(n));
        host_collect_keys(n, keys);
        for (byte b : keys) std::printf("%lu %02x\n", n, b);
    }
    return 0;
}
