// Arbitrary files for loadPCX, loaded into a surface whose guards must stay intact.
#include "gfx32/velmor.h"
#include "guarded_surface.h"
#include "pc/machine.h"
#include "temp_directory.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

temp_directory* dir;
guarded_surface* surface;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    machine_reset(machine_settings{.mode = cpu_mode::protected_mode});
    dir = new temp_directory;
    surface = new guarded_surface;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dir->write_file("FUZZ.PCX", std::vector<byte>(data, data + size));
    paltype p;
    byte result = loadPCX("FUZZ.PCX", p, surface->pixels());
    // Anything holding a header and a palette loads (the heap has room for any such input), and
    // keeps loading: a handle or block left behind would soon make that fail.
    if (result != (size >= 896 ? 0 : 255)) std::abort();
    if (!surface->guards_intact()) std::abort();
    return 0;
}
