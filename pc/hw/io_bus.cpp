#include "pc/hw/io_bus.h"
#include "pc/hw/cpu.h"

namespace {

struct port_owner {
    port_reader reader;
    port_writer writer;
};

port_owner owners[0x10000];
bool tracing = false;
std::vector<port_access> trace;

} // namespace

void claim_port(word port, port_reader reader, port_writer writer) { owners[port] = {reader, writer}; }

void ports_reset() {
    for (port_owner& o : owners) o = {nullptr, nullptr};
    tracing = false;
    trace.clear();
}

// A port that no device decodes floats high on the ISA bus.
byte port_in(word port) {
    interrupt_point();
    byte value = owners[port].reader ? owners[port].reader(port) : 0xFF;
    if (tracing) trace.push_back({port, value, false});
    return value;
}

void port_out(word port, byte value) {
    interrupt_point();
    if (tracing) trace.push_back({port, value, true});
    if (owners[port].writer) owners[port].writer(port, value);
}

void port_trace_start() {
    trace.clear();
    tracing = true;
}

std::vector<port_access> port_trace_stop() {
    tracing = false;
    std::vector<port_access> recorded;
    recorded.swap(trace);
    return recorded;
}
