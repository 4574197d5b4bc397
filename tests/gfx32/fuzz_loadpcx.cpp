// Arbitrary files for loadPCX, loaded into a surface whose guards must stay intact (and,
// poisoned, must not be read).
#include "gfx32/velmor.h"
#include "guarded_surface.h"
#include "pc/machine.h"
#include "pc/stop.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdlib.h> // mkdtemp
#include <string>

namespace {

// The file lives in a scratch folder named by its full path: the fuzzer's corpus folders are
// given relative to the current directory, which must stay where it is.
std::string scratch_folder;
std::string file_name;
guarded_surface* surface;

void remove_scratch_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_folder, ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    machine_reset(machine_settings{.mode = cpu_mode::protected_mode});
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_loadpcx_XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    scratch_folder = pattern;
    file_name = scratch_folder + "/FUZZ.PCX";
    std::atexit(remove_scratch_folder);
    surface = new guarded_surface;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream file(file_name, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    paltype p;
    byte result = loadPCX(file_name.c_str(), p, surface->pixels());
    // Anything holding a header and a palette loads (the heap has room for any such input), and
    // keeps loading: a handle or block left behind would soon make that fail.
    if (result != (size >= 896 ? 0 : 255)) std::abort();
    if (!surface->guards_intact()) std::abort();
    return 0;
}
