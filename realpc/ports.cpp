// Ports on a real PC: IN and OUT.
#include "platform/ports.h"
#include "io.h"

byte port_in(word port) { return raw_in(port); }
void port_out(word port, byte value) { raw_out(port, value); }
