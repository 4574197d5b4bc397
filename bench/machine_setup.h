// The machines the benchmarks run on: powered on afresh, as a test's are.
#pragma once
#include "gfx32/velmor.h"
#include "units16/vga16.h"
#include "pc/machine.h"
#include "pc/stop.h"
#include "pc/runtime/runtime32.h"
#include "tests/support/scratch_folder.h"
#include <filesystem>

// A 32-bit program's machine in mode 13h with `screen` bound and a 64000-byte back buffer from
// the program heap.
inline scrntype protected_mode_13h() {
    machine_reset(machine_settings{.mode = cpu_mode::protected_mode});
    initmg();
    Setmode(0x13);
    return static_cast<scrntype>(heap_alloc(64000));
}

// The folder that holds the kit's sprite.pcx.
inline const char* assets_dir() { return VGAKIT_SOURCE_DIR "/assets"; }

// A scratch folder holding a copy of the kit's sprite.pcx under `sprite_name`, current while it
// lives: DOS opens files in the current folder, and the real-mode loader opens its file for
// writing too, so it never gets the kit's own.
class sprite_folder {
public:
    sprite_folder(const char* prefix, const char* sprite_name)
        : folder_(prefix), here_(with_sprite(folder_, sprite_name)) {}
    const scratch_folder& folder() const { return folder_; }

private:
    static const std::string& with_sprite(const scratch_folder& f, const char* name) {
        f.copy_in(std::filesystem::path(assets_dir()) / "sprite.pcx", name);
        return f.path();
    }
    scratch_folder folder_;
    current_folder here_;
};

// A real-mode program's machine in mode 13h with the kit's picture loaded into its virtual
// screen, as the real-mode demos' start-up does it.
inline void real_mode_13h_with_sprite() {
    machine_reset(machine_settings{});
    enter_graphics_mode();
    open_virtual_screen();
    clear_surface(virtual_seg, 0);
    sprite_folder folder("vgakit_bench_frame", "sprite.pcx");
    load_pcx("sprite.pcx", 0, 0, virtual_seg);
}

// The real-mode demos' sprite: the picture's cells 1..32 of rows 1..32.
template <class Cells> void cut_sprite(Cells& cells) {
    for (int16_t c = 1; c <= 32; ++c)
        for (int16_t r = 1; r <= 32; ++r) cells[c][r] = get_pixel(c, r, virtual_seg);
}
