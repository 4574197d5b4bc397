#include "host/output/capture.h"
#include "host/output/frame.h"
#include "host/core/host_error.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#if VGAKIT_PNG_FILES
#include <png.h>
#endif
#include <unistd.h>

namespace {

[[noreturn]] void cannot_write(const std::string& path, int error) {
    throw host_error("cannot write " + path + ": " + std::strerror(error));
}

} // namespace

std::string frame_file_name(std::uint64_t n, const std::string& extension) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%06llu", static_cast<unsigned long long>(n));
    return std::string(digits) + "." + extension;
}

void write_raw_frame(const std::string& path, const byte* pixels, const byte* dac) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) cannot_write(path, errno);
    bool ok = std::fwrite(pixels, 1, frame_pixels, f) == frame_pixels &&
              std::fwrite(dac, 1, dac_bytes, f) == dac_bytes;
    int error = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) cannot_write(path, error);
}

#if VGAKIT_PNG_FILES
bool png_files_supported() { return true; }

void write_png_frame(const std::string& path, const byte* rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = frame_width;
    image.height = frame_height;
    image.format = PNG_FORMAT_RGB;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) cannot_write(path, errno);
    bool ok = png_image_write_to_stdio(&image, f, 0, rgb, frame_width * 3, nullptr) != 0;
    std::string why = ok ? "" : image.message;
    png_image_free(&image);
    ok = std::fclose(f) == 0 && ok;
    if (!ok) throw host_error("cannot write " + path + (why.empty() ? "" : ": " + why));
}
#else
bool png_files_supported() { return false; }

void write_png_frame(const std::string& path, const byte*) {
    throw host_error("cannot write " + path + ": this build writes no PNG files");
}
#endif

void prepare_output_dir(const std::string& dir, const std::string& variable) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::exists(dir, error)) fs::create_directory(dir, error);
    if (error || !fs::is_directory(dir, error)) {
        throw host_error(variable + "=" + dir + ": not a directory that can be made" +
                         (error ? ": " + error.message() : ""));
    }
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        throw host_error(variable + "=" + dir + ": " + std::strerror(errno));
    }
}
