// A scratch folder for a fuzz target that hands each input to the code under test as a file:
// named by its full path (the fuzzer's corpus folders may be given relative to the current
// directory, which must stay where it is) and removed with everything in it when the process
// exits. It is made in memory (/dev/shm) where the machine has that: the file is rewritten for
// every input, and in a disk-backed temp folder each rewrite costs a truncation, the discard of
// the freed blocks and, on ext4, a flush when the file is closed, more than the code under test.
// A crash ends the process without exit handlers and leaves the folder, with the input in it.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdlib.h> // mkdtemp
#include <string>
#include <system_error>

namespace fuzz_scratch_detail {
inline std::string folder;
inline void remove_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
inline bool make_in(const std::filesystem::path& base, const std::string& prefix) {
    std::string pattern = (base / (prefix + ".XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return false;
    folder = pattern;
    return true;
}
} // namespace fuzz_scratch_detail

// Makes the folder, named PREFIX.XXXXXX, and returns its path; call it once per process.
inline std::string make_fuzz_scratch_folder(const std::string& prefix) {
    std::error_code ignored;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ignored);
    if (!fuzz_scratch_detail::make_in("/dev/shm", prefix) &&
        !fuzz_scratch_detail::make_in(temp, prefix)) {
        std::fprintf(stderr, "%s: cannot make a scratch folder in /dev/shm or %s\n", prefix.c_str(),
                     temp.c_str());
        std::abort();
    }
    std::atexit(fuzz_scratch_detail::remove_folder);
    return fuzz_scratch_detail::folder;
}
