// The machines the benchmarks run on: powered on afresh, as a test's are.
#pragma once
#include "gfx32/velmor.h"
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
