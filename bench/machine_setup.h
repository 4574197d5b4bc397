// The machines the benchmarks run on: powered on afresh, as a test's are.
#pragma once
#include "gfx32/velmor.h"
#include "units16/vga16.h"
#include "pc/machine.h"
#include "pc/stop.h"
#include "pc/runtime/runtime32.h"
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

// A scratch folder under the temporary folder holding a copy of the kit's sprite.pcx under
// `sprite_name`, current while it lives: DOS opens files in the current folder, and the
// real-mode loader opens its file for writing too, so it never gets the kit's own.
class scratch_folder {
public:
    scratch_folder(const char* name, const char* sprite_name) {
        namespace fs = std::filesystem;
        folder_ = fs::temp_directory_path() / name;
        fs::create_directories(folder_);
        fs::copy_file(fs::path(assets_dir()) / "sprite.pcx", folder_ / sprite_name,
                      fs::copy_options::overwrite_existing);
        previous_ = fs::current_path();
        fs::current_path(folder_);
    }
    ~scratch_folder() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    const std::filesystem::path& path() const { return folder_; }

private:
    std::filesystem::path folder_, previous_;
};

// A real-mode program's machine in mode 13h with the kit's picture loaded into its virtual
// screen, as the real-mode demos' start-up does it.
inline void real_mode_13h_with_sprite() {
    machine_reset(machine_settings{});
    enter_graphics_mode();
    open_virtual_screen();
    clear_surface(virtual_seg, 0);
    scratch_folder folder("vgakit_bench_frame", "sprite.pcx");
    load_pcx("sprite.pcx", 0, 0, virtual_seg);
}

// The real-mode demos' sprite: the picture's cells 1..32 of rows 1..32.
template <class Cells> void cut_sprite(Cells& cells) {
    for (int16_t c = 1; c <= 32; ++c)
        for (int16_t r = 1; r <= 32; ++r) cells[c][r] = get_pixel(c, r, virtual_seg);
}
