// The 32-bit C library's files and standard output and error, over DOS: each DOS call goes
// through the host's simulated real-mode interrupt (0300h), with the bytes passing through a
// transfer buffer in the program's own memory, which real mode reaches.
#include "platform/runtime32.h"
#include "realpc/extender/extender.h"

namespace {

constexpr byte dos_interrupt = 0x21;
constexpr byte dos_open = 0x3D;
constexpr byte dos_close = 0x3E;
constexpr byte dos_read = 0x3F;
constexpr byte dos_write = 0x40;
constexpr byte dos_seek = 0x42;
constexpr byte access_read = 0x00;
constexpr word standard_output = 1;
constexpr word standard_error = 2;
constexpr dword transfer_bytes = 16384;

// Shared by file_open, file_read and write_bytes, so its contents hold only until the next of
// these. The alignment makes the real-mode offset 0, and the 16 KiB then never wrap within their
// segment.
alignas(16) char transfer[transfer_bytes];

void point_at_transfer(dpmi_real_mode_call& r) {
    far_ptr at = real_mode_address(transfer);
    r.ds = at.segment;
    r.edx = at.offset;
}

// DOS takes the handle in BX, 16 bits: a larger number would be cut down to some other file's
// handle. The -1 of a failed file_open is refused here too.
bool valid_handle(int fd) { return fd >= 0 && fd <= 0xFFFF; }

// The bytes as they are, as on the emulated PC: a program that wants DOS's line ends writes them.
void write_bytes(word handle, const char* text, std::size_t length) {
    // 40000 bytes go out as 16384, 16384 and 7232.
    for (std::size_t done = 0; done < length;) {
        dword n = length - done < transfer_bytes ? dword(length - done) : transfer_bytes;
        for (dword i = 0; i < n; ++i) transfer[i] = text[done + i];
        dpmi_real_mode_call r{};
        r.eax = dword(dos_write) << 8;
        r.ebx = handle;
        r.ecx = n;
        point_at_transfer(r);
        if (!dos_call(r)) return;
        done += n;
    }
}

} // namespace

bool dos_call(dpmi_real_mode_call& r) {
    // Two failures are told apart from success here: the host's own, by
    // dpmi_simulate_real_mode_interrupt, and DOS's, by the carry in bit 0 of the returned flags.
    // The callers' zeroed r leaves SS:SP at 0, which has the host supply the real-mode stack.
    r.flags = 0;
    if (!dpmi_simulate_real_mode_interrupt(dos_interrupt, r)) return false;
    return (r.flags & 1) == 0;
}

int file_open(const char* name) {
    dword n = 0;
    while (name[n] != 0) {
        // The last byte is kept for the closing zero, so a name of up to 16383 characters fits.
        if (n + 1 == transfer_bytes) return -1;
        transfer[n] = name[n];
        ++n;
    }
    transfer[n] = 0;
    dpmi_real_mode_call r{};
    r.eax = dword(dos_open) << 8 | access_read;
    point_at_transfer(r);
    if (!dos_call(r)) return -1;
    // The cast to word keeps the handle within 0 to 65535, so it can't be mistaken for -1.
    return int(word(r.eax));
}

long file_seek(int fd, long offset, int whence) {
    if (!valid_handle(fd) || whence < 0 || whence > 2) return -1;
    dpmi_real_mode_call r{};
    r.eax = dword(dos_seek) << 8 | dword(whence);
    r.ebx = dword(fd);
    // The offset is signed and goes in CX:DX, so that whence 1 and 2 can move backwards: -2
    // becomes CX = FFFFh, DX = FFFEh. The new position returns in DX:AX.
    r.ecx = dword(offset) >> 16;
    r.edx = dword(offset) & 0xFFFF;
    if (!dos_call(r)) return -1;
    return long((r.edx & 0xFFFF) << 16 | (r.eax & 0xFFFF));
}

long file_read(int fd, void* buffer, unsigned long count) {
    if (!valid_handle(fd)) return -1;
    auto* to = static_cast<char*>(buffer);
    unsigned long done = 0;
    while (done < count) {
        dword chunk = count - done < transfer_bytes ? dword(count - done) : transfer_bytes;
        dpmi_real_mode_call r{};
        r.eax = dword(dos_read) << 8;
        r.ebx = dword(fd);
        r.ecx = chunk;
        point_at_transfer(r);
        // An error in a later piece makes the whole read -1, though the earlier pieces are already
        // in the buffer.
        if (!dos_call(r)) return -1;
        dword got = r.eax & 0xFFFF;
        for (dword i = 0; i < got; ++i) to[done + i] = transfer[i];
        done += got;
        // Fewer bytes than asked for means the end of the file, or of a line typed at the console;
        // another call could wait for more input. At the end of a file the result is 0.
        if (got < chunk) break;
    }
    return long(done);
}

void file_close(int fd) {
    if (!valid_handle(fd)) return;
    dpmi_real_mode_call r{};
    r.eax = dword(dos_close) << 8;
    r.ebx = dword(fd);
    dos_call(r);
}

void write_stdout(const char* text, std::size_t length) {
    write_bytes(standard_output, text, length);
}

void write_stderr(const char* text, std::size_t length) {
    write_bytes(standard_error, text, length);
}
