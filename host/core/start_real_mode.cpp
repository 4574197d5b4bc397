// Start-up of a real-mode program: the machine boots in real mode, then the program's main runs.
#include "host/core/startup.h"

int main() { return host_main(cpu_mode::real_mode); }
