// Frames written to files. A .raw frame is the 64000 palette indices of the frame (pixel (x, y)
// at x + 320y) followed by the 768 DAC bytes as the DAC holds them (6 bits, entry 0 red first):
// 64768 bytes. A .png frame is the same frame as 320x200 8-bit RGB.
#pragma once
#include "host/output/output_file.h"
#include "platform/types.h"
#include <cstdint>
#include <string>

// "000042.raw": the retrace number with at least six digits, then the extension.
std::string frame_file_name(std::uint64_t n, const std::string& extension);

// Both throw host_error naming the file when it cannot be written; nothing half-written is left
// under its name (output_file.h). write_png_frame returns the name written (for a fresh file, the
// one it got); rgb: rgb_frame_bytes.
void write_raw_frame(const std::string& path, const byte* pixels, const byte* dac);
std::string write_png_frame(const std::string& path, const byte* rgb,
                            output_file::kind kind = output_file::kind::whole);
// Whether this build writes PNG files (the web build has no PNG library: its page saves the
// canvas instead); without, write_png_frame throws host_error.
bool png_files_supported();

// Makes `dir` if it does not exist; throws host_error (naming `variable`) when it is not a
// directory that can be made or written into.
void prepare_output_dir(const std::string& dir, const std::string& variable);
