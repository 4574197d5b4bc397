// Byte-wide I/O ports, dispatched to the device that owns each port. Every access is an
// interrupt point (see cpu.h). A trace of every access can be switched on so that tests
// can check a routine's exact port sequence.
#pragma once
#include "platform/ports.h"
#include <vector>

using port_reader = byte (*)(word port);
using port_writer = void (*)(word port, byte value);
// Devices claim their ports at machine reset. An unclaimed port reads FFh and ignores writes.
void claim_port(word port, port_reader reader, port_writer writer);

struct port_access {
    word port;
    byte value;
    bool write;
};
inline bool operator==(port_access a, port_access b) {
    return a.port == b.port && a.value == b.value && a.write == b.write;
}
void port_trace_start();                    // clears the trace and records from now on
std::vector<port_access> port_trace_stop(); // returns what was recorded and stops recording

void ports_reset(); // forgets every claim (machine reset)
