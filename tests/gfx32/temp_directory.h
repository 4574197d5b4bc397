// A scratch directory made the current one for the length of a test: DOS opens files in the
// host's current directory, so the tests' files go there under DOS-style names.
#pragma once
#include "platform/types.h"
#include <filesystem>
#include <fstream>
#include <stdlib.h> // mkdtemp
#include <string>
#include <vector>

class temp_directory {
public:
    temp_directory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "gfx32_XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : "";
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~temp_directory() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    temp_directory(const temp_directory&) = delete;
    temp_directory& operator=(const temp_directory&) = delete;

    void write_file(const std::string& name, const std::vector<byte>& bytes) {
        std::ofstream file(path_ / name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};
