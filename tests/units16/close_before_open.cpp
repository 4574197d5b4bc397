// A real-mode program that gives back a virtual screen it never opened.
#include "units16/vga16.h"

int main() {
    close_virtual_screen();
    return 0;
}
