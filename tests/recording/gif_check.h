// Checking a GIF recording against the raw capture of the same run: check_gif.py, which decodes
// it with Pillow (the recording tests need python3 with Pillow: PIL_PYTHON).
#pragma once
#include "tests/support/test_support.h"
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

// The retraces captured in `dir`: the first and last number.
inline std::pair<std::uint64_t, std::uint64_t> captured_range(const std::string& dir) {
    std::uint64_t first = ~std::uint64_t(0), last = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::uint64_t n = std::stoull(entry.path().stem().string());
        first = std::min(first, n);
        last = std::max(last, n);
    }
    return {first, last};
}

// check_gif.py's verdict; `own_palettes` < 0: not checked.
inline run_result check_gif(const std::string& gif, const std::string& capture, std::uint64_t first,
                            std::uint64_t last, int own_palettes = -1) {
    run_options o;
    o.executable = PIL_PYTHON;
    o.arguments = {source_dir() + "/tests/recording/check_gif.py", gif, capture,
                   std::to_string(first), std::to_string(last)};
    if (own_palettes >= 0) o.arguments.push_back(std::to_string(own_palettes));
    return run_program(o);
}

#define NEED_PILLOW()                                                                              \
    if (std::string(PIL_PYTHON).empty()) GTEST_SKIP() << "no python3 with Pillow (python3-pil)"
