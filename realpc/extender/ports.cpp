// Ports in protected mode: IN and OUT, as the host allows them.
#include "platform/ports.h"

byte port_in(word port) {
    byte value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

void port_out(word port, byte value) {
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port) : "memory");
}
