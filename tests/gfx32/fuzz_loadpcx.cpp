// Arbitrary files for loadPCX, loaded into a surface whose guards must stay intact (and,
// poisoned, must not be read).
#include "gfx32/velmor.h"
#include "guarded_surface.h"
#include "pc/machine.h"
#include "pc/stop.h"
#include "tests/support/scratch_folder.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string file_name;
guarded_surface* surface;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    machine_reset(machine_settings{.mode = cpu_mode::protected_mode});
    // Removed at exit; a crash leaves it, with the input in it.
    static scratch_folder folder = scratch_folder::in_memory("fuzz_loadpcx");
    file_name = folder.file("FUZZ.PCX");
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
