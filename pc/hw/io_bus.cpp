#include "pc/hw/io_bus.h"
#include "pc/hw/cpu.h"
#include "pc/watch.h"
#include <cstddef>

namespace {

struct port_owner {
    port_reader reader;
    port_writer writer;
};

port_owner owners[0x10000];
// The ports claimed since the last reset, each once: a reset clears only those, not all 65,536.
// Plain zero-initialised arrays, as claims are made from start-up code that may run before main.
word claimed[0x10000];
bool is_claimed[0x10000];
std::size_t claimed_count = 0;
bool tracing_ports = false;
std::vector<port_access> port_trace;

} // namespace

void claim_port(word port, port_reader reader, port_writer writer) {
    if (!is_claimed[port]) {
        is_claimed[port] = true;
        claimed[claimed_count++] = port;
    }
    owners[port] = {reader, writer};
}

void ports_reset() {
    for (std::size_t i = 0; i < claimed_count; ++i) {
        owners[claimed[i]] = {nullptr, nullptr};
        is_claimed[claimed[i]] = false;
    }
    claimed_count = 0;
    tracing_ports = false;
    port_trace.clear();
}

// A port that no device decodes floats high on the ISA bus.
byte port_in(word port) {
    interrupt_point();
    byte value = owners[port].reader ? owners[port].reader(port) : 0xFF;
    if (tracing_ports) port_trace.push_back({port, value, false});
    watched_port(port, value, false);
    return value;
}

void port_out(word port, byte value) {
    interrupt_point();
    if (tracing_ports) port_trace.push_back({port, value, true});
    watched_port(port, value, true);
    if (owners[port].writer) owners[port].writer(port, value);
}

void port_trace_start() {
    port_trace.clear();
    tracing_ports = true;
}

std::vector<port_access> port_trace_stop() {
    tracing_ports = false;
    std::vector<port_access> recorded;
    recorded.swap(port_trace);
    return recorded;
}
