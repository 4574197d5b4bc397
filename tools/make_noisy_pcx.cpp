// make_noisy_pcx: writes the noisy test picture (see noisy_pcx.h).
//
//   make_noisy_pcx OUT.pcx [SEED]
#include "tools/noisy_pcx.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Checks the arguments and builds the whole picture in memory before opening the output, so a
// rejected seed leaves an existing file untouched. Exits with 2 for bad arguments, 1 for file
// errors.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_noisy_pcx OUT.pcx [SEED]\n");
        return 2;
    }
    std::uint32_t seed = 1;
    if (argc == 3) {
        char* end = nullptr;
        unsigned long value = std::strtoul(argv[2], &end, 10);
        // An empty SEED needs its own test, since there *end is also '\0'; "12x" stops at the x.
        if (*argv[2] == '\0' || *end != '\0' || value > 0xFFFFFFFFul) {
            std::fprintf(stderr, "make_noisy_pcx: SEED must be a whole number below 2^32\n");
            return 2;
        }
        // Seed 0 gives the same file as 1, because make_noisy_pcx replaces it.
        seed = std::uint32_t(value);
    }
    noisy_picture p = make_noisy_pcx(seed);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::fprintf(stderr, "make_noisy_pcx: cannot write %s: %s\n", argv[1],
                     std::strerror(errno));
        return 1;
    }
    bool written = std::fwrite(p.file.data(), 1, p.file.size(), out) == p.file.size();
    // fclose comes first so that it runs even after a short write; it can also report errors from
    // flushing buffered bytes.
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "make_noisy_pcx: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
