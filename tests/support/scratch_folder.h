// Scratch folders for tests, benchmarks and fuzz targets: one of a test's own, made fresh and
// removed with everything in it when it goes, and a scope that makes a folder the current one
// (the emulated DOS opens files in the host's current folder, under DOS-style names).
//
//   scratch_folder dir;                   // $TMPDIR/vgakit-test.XXXXXX
//   dir.write("PAL.PCX", bytes);
//   current_folder here(dir.path());      // until `here` goes
#pragma once
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <stdlib.h> // mkdtemp
#include <string>
#include <system_error>
#include <vector>

class scratch_folder {
public:
    // Made as PREFIX.XXXXXX in `base`, the system's temporary folder when none is given.
    explicit scratch_folder(const std::string& prefix = "vgakit-test",
                            const std::filesystem::path& base = {}) {
        if (!make_in(base.empty() ? std::filesystem::temp_directory_path() : base, prefix))
            throw std::runtime_error("cannot make a scratch folder: " +
                                     std::string(std::strerror(errno)));
    }
    // In memory (/dev/shm) where the machine has that, else in the temporary folder: for a fuzz
    // target that rewrites its input file for every input, which on disk costs more than the code
    // under test (a truncation, the discard of the freed blocks, on ext4 a flush at close).
    static scratch_folder in_memory(const std::string& prefix) {
        scratch_folder f(nothing_made{});
        if (!f.make_in("/dev/shm", prefix) &&
            !f.make_in(std::filesystem::temp_directory_path(), prefix))
            throw std::runtime_error("cannot make a scratch folder: " +
                                     std::string(std::strerror(errno)));
        return f;
    }
    ~scratch_folder() {
        if (path_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    scratch_folder(scratch_folder&& other) noexcept : path_(std::move(other.path_)) {
        other.path_.clear();
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    scratch_folder& operator=(scratch_folder&&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream out(file(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void write_text(const std::string& name, const std::string& text) const {
        std::ofstream(file(name), std::ios::binary) << text;
    }
    void copy_in(const std::filesystem::path& from, const std::string& name) const {
        std::filesystem::copy_file(from, file(name),
                                   std::filesystem::copy_options::overwrite_existing);
    }

private:
    struct nothing_made {};
    explicit scratch_folder(nothing_made) {}
    bool make_in(const std::filesystem::path& base, const std::string& prefix) {
        std::string pattern = (base / (prefix + ".XXXXXX")).string();
        if (!mkdtemp(pattern.data())) return false;
        path_ = pattern;
        return true;
    }

    std::string path_;
};

// `folder` is the current folder for as long as this lives; the one before comes back after.
class current_folder {
public:
    explicit current_folder(const std::string& folder)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~current_folder() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }
    current_folder(const current_folder&) = delete;
    current_folder& operator=(const current_folder&) = delete;

private:
    std::filesystem::path previous_;
};
