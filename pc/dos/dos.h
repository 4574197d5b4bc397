// DOS, interrupt 21h: vectors (25h, 35h), console input (0Bh, 07h, 08h) and output (02h, 09h,
// 40h on handles 1 and 2), files (3Dh open, 3Fh read, 42h seek, 3Eh close) in the host's current
// directory, and exit (4Ch). Errors come back with the carry flag set and the DOS error code in AX.
#pragma once
#include "platform/types.h"
#include <cstdint>
#include <string>

constexpr far_ptr dos_entry = {0x0000, 0x0070};

constexpr word dos_error_file_not_found = 2;
constexpr word dos_error_path_not_found = 3;
constexpr word dos_error_too_many_open_files = 4;
constexpr word dos_error_access_denied = 5;
constexpr word dos_error_invalid_handle = 6;
constexpr word dos_error_invalid_access_code = 0x0C; // an access code (AL bits 0-2) of 3 to 7
constexpr word dos_max_open_files = 15;              // handles 5..19; 0..4 are the standard devices

void dos_install(); // places the routine, points vector 21h at it, closes every file

// The same file services for callers that hold host buffers (the 32-bit program's C library):
// each returns 0 or a DOS error code. Access modes: 0 read, 1 write, 2 read and write.
word dos_open(const std::string& name, byte access_mode, word& handle);
word dos_read(word handle, byte* buffer, dword count, dword& got);
word dos_seek(word handle, std::int64_t offset, byte whence, dword& position);
word dos_close(word handle);
void dos_write_console(const char* text, std::size_t length); // the host's standard output
