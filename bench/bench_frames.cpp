// One pass of each demo's frame loop, without the wait for the retrace: what a frame costs the
// machine beside the wait. Each demo's frame is the function its own loop calls (DrawFrame,
// draw_frame), set up as the program's start-up leaves it.
#include "bench/machine_setup.h"
#include "clipdemo16/frame.h"
#include "clipdemo32/clip.h"
#include "kbd32/velmorkb.h"
#include "pc/machine.h"
#include "traildemo16/frame.h"
#include "units16/vga16.h"
#include <benchmark/benchmark.h>

namespace {

void frame_clipdemo32(benchmark::State& state) {
    scrn = protected_mode_13h();
    paltype palette;
    {
        sprite_folder folder("vgakit_bench_frame", "sprite.pcx");
        if (loadPCX("sprite.pcx", palette, scrn) != 0)
            state.SkipWithError("cannot load sprite.pcx");
    }
    for (int k = 0; k < 32; ++k)
        for (int l = 0; l < 32; ++l) sprite[k + 32 * l] = scrn[k + 320 * l];
    LeftClip = 0;
    RightClip = 319;
    TopClip = 0;
    BottomClip = 199;
    sx = 160;
    sy = 100;
    for (auto _ : state) {
        benchmark::DoNotOptimize(keystate(0x01)); // the loop's test for Escape
        DrawFrame();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(frame_clipdemo32)->Name("frame/clipdemo32");

void frame_clipdemo16(benchmark::State& state) {
    real_mode_13h_with_sprite();
    cut_sprite(sprite_cells);
    clear_surface(virtual_seg, 0);
    spr_x = 160;
    spr_y = 100;
    clip_left = 0;
    clip_right = 319;
    clip_top = 0;
    clip_bottom = 199;
    for (auto _ : state) {
        draw_frame();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(frame_clipdemo16)->Name("frame/clipdemo16");

} // namespace
