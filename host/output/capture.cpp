/*
 * Saves single frames as raw bytes or PNG and readies the directory that holds them. Both writers
 * put a frame through an output_file, and only finish() completes it. Failures found here leave as
 * host_error, and a build without PNG support throws on every PNG request.
 */
#include "host/output/capture.h"
#include "host/output/frame.h"
#include "host/core/host_error.h"
#include "host/output/output_file.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#if VGAKIT_PNG_FILES
#include <png.h>
#endif
#include <unistd.h>

std::string frame_file_name(std::uint64_t n, const std::string& extension) {
    char digits[32];
    // Pads but never cuts: 42 gives 000042, 1234567 keeps its seven digits.
    std::snprintf(digits, sizeof digits, "%06llu", static_cast<unsigned long long>(n));
    return std::string(digits) + "." + extension;
}

void write_raw_frame(const std::string& path, const byte* pixels, const byte* dac) {
    output_file f(path, output_file::kind::whole);
    f.write(pixels, frame_pixels);
    f.write(dac, dac_bytes);
    f.finish();
}

#if VGAKIT_PNG_FILES
bool png_files_supported() { return true; }

std::string write_png_frame(const std::string& path, const byte* rgb, output_file::kind kind) {
    png_image image;
    // libpng needs the opaque pointer null and the version set before it will write.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = frame_width;
    image.height = frame_height;
    image.format = PNG_FORMAT_RGB;
    output_file f(path, kind);
    // The row stride is 960 bytes, three per pixel.
    bool ok = png_image_write_to_stdio(&image, f.stream(), 0, rgb, frame_width * 3, nullptr) != 0;
    std::string why = ok ? "" : image.message;
    png_image_free(&image);
    f.check(); // the disk's reason, when it has one
    if (!ok) {
        f.discard();
        throw host_error("cannot write " + f.path() + ": " + why);
    }
    f.finish();
    return f.path();
}
#else
bool png_files_supported() { return false; }

std::string write_png_frame(const std::string& path, const byte*, output_file::kind) {
    throw host_error("cannot write " + path + ": this build writes no PNG files");
}
#endif

void prepare_output_dir(const std::string& dir, const std::string& variable) {
    namespace fs = std::filesystem;
    std::error_code error;
    // Makes the last level only, so a missing parent ends in the error below.
    if (!fs::exists(dir, error)) fs::create_directory(dir, error);
    // An existing plain file gets here with error clear, so the message carries no reason.
    if (error || !fs::is_directory(dir, error)) {
        throw host_error(variable + "=" + dir + ": not a directory that can be made" +
                         (error ? ": " + error.message() : ""));
    }
    // Creating files in a directory takes both write and search permission.
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        throw host_error(variable + "=" + dir + ": " + std::strerror(errno));
    }
}
