// One pass of traildemo16's frame loop without the wait for the retrace, the function its own
// loop calls, set up as the program's start-up leaves it. It has an executable of its own: the
// two real-mode demos share their global names, as two DOS programs may.
#include "bench/machine_setup.h"
#include "pc/machine.h"
#include "traildemo16/frame.h"
#include "units16/vga16.h"
#include <benchmark/benchmark.h>

namespace {

void frame_traildemo16(benchmark::State& state) {
    real_mode_13h_with_sprite();
    cut_sprite(sprite_cells);
    clear_surface(virtual_seg, 0);
    spr_x = 160;
    spr_y = 100;
    draw_pattern();
    for (auto _ : state) {
        draw_frame();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(frame_traildemo16)->Name("frame/traildemo16");

} // namespace
