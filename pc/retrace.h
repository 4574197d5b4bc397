// What happens at the start of each retrace N, in this order: frame N is shown (video memory and
// DAC as they are now; captured headless), the key bytes due at N go to the keyboard controller
// and are serviced one interrupt each, and a retrace limit stops the machine.
#pragma once
#include <cstdint>

void retrace_begin(std::uint64_t n);
std::uint64_t retraces_shown(); // the number of the last retrace whose start was handled
void retrace_reset();
