// Whole-surface clear and copy against the physical floor: memset and memcpy of 64000 bytes
// between the same memory.
#include "bench/machine_setup.h"
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

void floor_memset(benchmark::State& state) {
    scrntype back = protected_mode_13h();
    byte colour = 0;
    for (auto _ : state) {
        // The byte colour steps on each pass and wraps from 255 to 0, so a pass writes a different
        // value from the one before it.
        std::memset(back, colour++, 64000);
        // Makes the compiler assume the buffer is read here, so it cannot drop the stores as dead.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(floor_memset)->Name("floor/memset");

void floor_memcpy(benchmark::State& state) {
    scrntype back = protected_mode_13h();
    std::memset(back, 7, 64000);
    for (auto _ : state) {
        std::memcpy(screen, back, 64000);
        benchmark::ClobberMemory();
    }
}
// print_ratios looks this name up by its exact text; a changed name turns the ratios built on it
// into "(not run)".
BENCHMARK(floor_memcpy)->Name("floor/memcpy");

void surface_cls(benchmark::State& state) {
    scrntype back = protected_mode_13h();
    byte colour = 0;
    for (auto _ : state) {
        cls(back, colour++);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(surface_cls)->Name("surface/cls");

void surface_flip(benchmark::State& state) {
    scrntype back = protected_mode_13h();
    std::memset(back, 7, 64000);
    for (auto _ : state) {
        // The source comes first here, the reverse of memcpy's order.
        flip(back, screen);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(surface_flip)->Name("surface/flip");

} // namespace
