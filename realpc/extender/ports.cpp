// Ports in protected mode: IN and OUT, as the host allows them.
#include "platform/ports.h"
#include "realpc/extender/extender.h"

byte port_in(word port) { return raw_in(port); }
void port_out(word port, byte value) { raw_out(port, value); }
