// Byte-wide I/O ports: IN and OUT.
#pragma once
#include "platform/types.h"

byte port_in(word port);
void port_out(word port, byte value);
