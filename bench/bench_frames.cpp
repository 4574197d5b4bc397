// One pass of each demo's frame loop, without the wait for the retrace: what a frame costs the
// machine beside the wait. The 32-bit demo's drawing part is its own library; the real-mode
// demos are single files, so each is compiled here inside a namespace of its own (their
// headers are included first, so the files' own includes add nothing inside the namespace) and
// only their drawing procedures are called, never their main.
#include "bench/machine_setup.h"
#include "clipdemo32/clip.h"
#include "kbd32/velmorkb.h"
#include "pc/hw/cpu.h"
#include "pc/runtime/runtime16.h"
#include "platform/types.h"
#include "units16/kbd16.h"
#include "units16/vga16.h"
#include <benchmark/benchmark.h>
#include <cstdint>

namespace clipdemo16 {
#include "clipdemo16/clipdemo16.cpp"
}
namespace traildemo16 {
#include "traildemo16/traildemo16.cpp"
}

namespace {

void frame_clipdemo32(benchmark::State& state) {
    scrn = protected_mode_13h();
    paltype palette;
    {
        scratch_folder folder("vgakit_bench_frame", "sprite.pcx");
        if (loadPCX("sprite.pcx", palette, scrn) != 0) state.SkipWithError("cannot load sprite.pcx");
    }
    for (int k = 0; k < 32; ++k)
        for (int l = 0; l < 32; ++l) sprite[k + 32 * l] = scrn[k + 320 * l];
    LeftClip = 0;
    RightClip = 319;
    TopClip = 0;
    BottomClip = 199;
    std::int32_t sx = 160, sy = 100;
    const byte keys[] = {0x01, 0x4B, 0x4D, 0x48, 0x50, 0x17, 0x24, 0x25, 0x26};
    for (auto _ : state) {
        for (byte k : keys) benchmark::DoNotOptimize(keystate(k));
        ClipAndDrawSprite(sx, sy, scrn);
        DrawClippingBorders();
        flip(scrn, screen);
        cls(scrn, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(frame_clipdemo32)->Name("frame/clipdemo32");

void frame_clipdemo16(benchmark::State& state) {
    using namespace clipdemo16;
    scratch_folder folder("vgakit_bench_frame", "sprite.pcx");
    machine_reset(machine_settings{});
    setup_sprite();
    spr_x = 160;
    spr_y = 100;
    clip_left = 0;
    clip_right = 319;
    clip_top = 0;
    clip_bottom = 199;
    for (auto _ : state) {
        move_sprite();
        move_clip_edges();
        draw_clipped_sprite(spr_x, spr_y, virtual_seg);
        draw_clip_borders();
        copy_surface(virtual_seg, 0xA000);
        clear_surface(virtual_seg, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(frame_clipdemo16)->Name("frame/clipdemo16");

// The trail demo never clears: its pass is the move, the sprite and the copy.
void frame_traildemo16(benchmark::State& state) {
    using namespace traildemo16;
    scratch_folder folder("vgakit_bench_frame", "sprite.pcx");
    machine_reset(machine_settings{});
    setup_sprite();
    spr_x = 160;
    spr_y = 100;
    draw_pattern();
    for (auto _ : state) {
        move_sprite();
        draw_transparent_sprite(spr_x, spr_y, 0, virtual_seg);
        copy_surface(virtual_seg, 0xA000);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(frame_traildemo16)->Name("frame/traildemo16");

} // namespace
