// loadPCX against a peer decoder, SDL2_image's PCX loader, on the same files: the kit's
// sprite.pcx and a noisy picture of literal bytes and short runs (make_noisy_pcx). Each load
// opens and reads the file, as a program's does.
#include "bench/machine_setup.h"
#include "tools/noisy_pcx.h"
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <fstream>

namespace {

// SPRITE.PCX and NOISY.PCX in a scratch folder that is current while it lives.
class picture_folder {
public:
    picture_folder() : folder_("vgakit_bench_pcx", "SPRITE.PCX") {
        noisy_picture noisy = make_noisy_pcx(1);
        folder_.folder().write("NOISY.PCX", noisy.file);
    }

private:
    sprite_folder folder_;
};

void pcx_loadpcx(benchmark::State& state, const char* name) {
    picture_folder folder;
    scrntype back = protected_mode_13h();
    paltype palette;
    for (auto _ : state) {
        if (loadPCX(name, palette, back) != 0) {
            state.SkipWithError("loadPCX failed");
            break;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(pcx_loadpcx, sprite, "SPRITE.PCX")->Name("pcx/loadPCX/sprite");
BENCHMARK_CAPTURE(pcx_loadpcx, noisy, "NOISY.PCX")->Name("pcx/loadPCX/noisy");

void pcx_sdl_image(benchmark::State& state, const char* name) {
    picture_folder folder;
    for (auto _ : state) {
        SDL_RWops* file = SDL_RWFromFile(name, "rb");
        SDL_Surface* picture = file ? IMG_LoadPCX_RW(file) : nullptr;
        if (file) SDL_RWclose(file);
        if (!picture) {
            state.SkipWithError("IMG_LoadPCX_RW failed");
            break;
        }
        benchmark::DoNotOptimize(picture->pixels);
        SDL_FreeSurface(picture);
    }
}
BENCHMARK_CAPTURE(pcx_sdl_image, sprite, "SPRITE.PCX")->Name("pcx/IMG_LoadPCX_RW/sprite");
BENCHMARK_CAPTURE(pcx_sdl_image, noisy, "NOISY.PCX")->Name("pcx/IMG_LoadPCX_RW/noisy");

} // namespace
