// Per-call figures: the drawing primitives of both libraries, the real-mode PCX loader, and one
// keyboard interrupt through the emulated PC for each driver (a byte from the keyboard to the
// handler's return, the BIOS handler behind it included).
#include "bench/machine_setup.h"
#include "kbd32/velmorkb.h"
#include "pc/hw/cpu.h"
#include "pc/hw/pic.h"
#include "pc/hw/keyboard_controller.h"
#include "units16/kbd16.h"
#include "units16/vga16.h"
#include <benchmark/benchmark.h>

namespace {

void call_line(benchmark::State& state) {
    scrntype back = protected_mode_13h();
    for (auto _ : state) {
        line(0, 0, 319, 199, 15, back);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(call_line)->Name("call/line (0,0)-(319,199)");

void call_box(benchmark::State& state) {
    scrntype back = protected_mode_13h();
    for (auto _ : state) {
        box(50, 50, 149, 149, 9, back);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(call_box)->Name("call/box 100x100");

void call_xfer(benchmark::State& state) {
    scrntype back = protected_mode_13h();
    for (auto _ : state) {
        xfer(50, 50, 149, 149, back, screen);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(call_xfer)->Name("call/xfer 100x100");

void call_scale_xfer(benchmark::State& state) {
    scrntype back = protected_mode_13h();
    const rect from{0, 0, 31, 31}, to{100, 50, 228, 178};
    for (auto _ : state) {
        scale_xfer(from, to, back, screen);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(call_scale_xfer)->Name("call/scale_xfer 32x32 to 128x128");

void call_draw_line(benchmark::State& state) {
    machine_reset(machine_settings{});
    open_virtual_screen();
    for (auto _ : state) {
        draw_line(0, 0, 319, 199, 15, virtual_seg);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(call_draw_line)->Name("call/draw_line (0,0)-(319,199)");

void call_load_pcx(benchmark::State& state) {
    sprite_folder folder("vgakit_bench_load_pcx", "sprite.pcx");
    machine_reset(machine_settings{});
    enter_graphics_mode();
    open_virtual_screen();
    for (auto _ : state) {
        load_pcx("sprite.pcx", 0, 0, virtual_seg);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(call_load_pcx)->Name("call/load_pcx sprite.pcx");

// A key's make and break codes in turn, each taken by the interrupt at the next interrupt point.
void send_bytes(benchmark::State& state) {
    byte b = 0x1E;
    for (auto _ : state) {
        keyboard_send(b);
        interrupt_point();
        b ^= 0x80;
    }
    if (!keyboard_idle()) state.SkipWithError("a key byte was not taken");
}

void call_kbd32_interrupt(benchmark::State& state) {
    machine_reset(machine_settings{.mode = cpu_mode::protected_mode});
    kb_installed = 0;
    kb_init();
    if (!kb_installed) state.SkipWithError("kb_init did not hook the interrupt");
    send_bytes(state);
    kb_exit();
}
BENCHMARK(call_kbd32_interrupt)->Name("call/keyboard interrupt, velmorkb");

void call_kbd16_interrupt(benchmark::State& state) {
    machine_reset(machine_settings{});
    install_keyboard();
    send_bytes(state);
    remove_keyboard();
}
BENCHMARK(call_kbd16_interrupt)->Name("call/keyboard interrupt, kbd16");

} // namespace
