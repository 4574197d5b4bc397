// Loads arbitrary files with load_pcx into the virtual screen. A run-time error (a failing file
// step, a heap too small) is a fine outcome; what must never happen is a write outside the
// surface: below the heap, in the 1536 bytes of the surface's segment past its 64000 (a block
// kept there as a moat), in upper memory and video memory, or a block not given back.
#include "pc/machine.h"
#include "pc/stop.h"
#include "pc/hw/address_space.h"
#include "pc/runtime/runtime16.h"
#include "tests/support/scratch_folder.h"
#include "units16/vga16.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr dword heap_start = 0x10000;
constexpr dword conventional_end = 640 * 1024;
constexpr word moat_bytes = 0x10000 - 64000;

struct stopped {};
void throw_stopped(int, const std::string&) { throw stopped{}; }

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_load_pcx: %s\n", what);
        std::abort();
    }
}

bool same(const std::vector<byte>& before, dword from, dword to) {
    return std::memcmp(before.data() + from, pc_memory + from, to - from) == 0;
}

std::string file_name;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Removed at exit; a crash leaves it, with the input in it.
    static scratch_folder folder = scratch_folder::in_memory("fuzz_load_pcx");
    file_name = folder.file("F.PCX");
    check(file_name.size() <= 255, "the scratch folder's name is too long for DOS");
    set_stop_handler(throw_stopped);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 140000) return -1;
    FILE* file = std::fopen(file_name.c_str(), "wb");
    check(file && std::fwrite(data, 1, size, file) == size && std::fclose(file) == 0,
          "cannot write the input file");

    machine_reset(machine_settings{});
    open_virtual_screen();
    far_ptr moat = heap_get(moat_bytes);
    dword moat_start = linear_address(moat.segment, moat.offset);
    check(moat_start == linear_address(virtual_seg, 0) + 64000,
          "the moat is not after the surface");
    for (word i = 0; i < moat_bytes; ++i) poke_byte(moat.segment, word(moat.offset + i), 0xA5);
    // The whole address space as the load finds it; one buffer for every input.
    static std::vector<byte> before(address_space_size);
    std::memcpy(before.data(), pc_memory, address_space_size);
    dword free_before = heap_free_bytes();

    bool returned = true;
    try {
        load_pcx(file_name.c_str(), 0, 0, virtual_seg);
    } catch (const stopped&) {
        returned = false;
    }
    check(same(before, 0, heap_start), "memory below the heap changed");
    check(same(before, moat_start, moat_start + moat_bytes), "a byte past the surface changed");
    check(same(before, conventional_end, address_space_size), "memory above the heap changed");
    if (returned) check(heap_free_bytes() == free_before, "a block was not given back");
    return 0;
}
