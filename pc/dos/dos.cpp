// DOS, interrupt 21h, over the host's current directory and standard output.
#include "pc/dos/dos.h"
#include "pc/bios/bios_keyboard.h"
#include "pc/hw/code_registry.h"
#include "pc/hw/cpu.h"
#include "pc/hw/pic.h"
#include "pc/stop.h"
#include "pc/hw/address_space.h"
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr word first_file_handle = 5;
constexpr word handle_count = first_file_handle + dos_max_open_files;
constexpr word max_name_length = 255;

int host_files[handle_count]; // host descriptor + 1 of each DOS handle; 0: closed
byte pending_scan_code = 0;   // the second half of an extended key read by 07h/08h

word error_of(int host_errno) {
    switch (host_errno) {
    case ENOENT: return dos_error_file_not_found;
    case ENOTDIR: return dos_error_path_not_found;
    case EMFILE:
    case ENFILE: return dos_error_too_many_open_files;
    default: return dos_error_access_denied;
    }
}

// A missing file in an existing folder is "file not found"; a missing folder, "path not found".
word missing_file_error(const std::string& name) {
    std::string::size_type slash = name.find_last_of("/\\");
    if (slash == std::string::npos) return dos_error_file_not_found;
    struct stat st;
    std::string folder = name.substr(0, slash == 0 ? 1 : slash);
    bool folder_exists = stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return folder_exists ? dos_error_file_not_found : dos_error_path_not_found;
}

// DOS's read-only attribute refuses writing to everyone, so the file's mode bits decide, not the
// host's permission check (which lets root read and write anything). A file that nobody may read
// is refused for reading the same way. What is not a plain file (a folder, a FIFO, a device) is
// no file DOS could open: it gets the folder's answer, and opening it never waits.
word check_access(const std::string& name, byte access_mode) {
    struct stat st;
    if (stat(name.c_str(), &st) != 0)
        return errno == ENOENT ? missing_file_error(name) : error_of(errno);
    if (!S_ISREG(st.st_mode)) return dos_error_access_denied;
    bool wants_write = access_mode == 1 || access_mode == 2;
    if (wants_write && !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        return dos_error_access_denied;
    bool wants_read = access_mode == 0 || access_mode == 2;
    if (wants_read && !(st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH))) return dos_error_access_denied;
    return 0;
}

int host_descriptor(word handle) {
    if (handle < first_file_handle || handle >= handle_count) return -1;
    return host_files[handle] - 1;
}

void set_result(regs& r, word error, word ax_on_success) {
    if (error) {
        r.flags |= carry_flag;
        r.ax = error;
    } else {
        r.flags &= ~carry_flag;
        r.ax = ax_on_success;
    }
}

// An ASCIIZ name at DS:DX, at most 255 characters; a name running past that or off the end of
// memory is refused.
bool read_name(word segment, word offset, std::string& name) {
    name.clear();
    for (word i = 0; i <= max_name_length; ++i) {
        dword at = linear_address(segment, offset) + i;
        if (at >= address_space_size) return false;
        if (pc_memory[at] == 0) return true;
        name.push_back(char(pc_memory[at]));
    }
    return false;
}

// AL: bits 0-2 the access code, bits 4-6 the sharing mode, bit 7 "not inherited". The sharing
// mode only matters between programs sharing a file, of which this DOS runs one: it is accepted
// and has no effect, as on DOS without SHARE.
void open_file(regs& r) {
    std::string name;
    word handle = 0;
    byte access_code = low_byte(r.ax) & 0x07;
    word error = read_name(r.ds, r.dx, name) ? dos_open(name, access_code, handle)
                                             : dos_error_path_not_found;
    set_result(r, error, handle);
}

void read_file(regs& r) {
    byte* buffer = memory_block(r.ds, r.dx, r.cx);
    dword got = 0;
    word error = buffer ? dos_read(r.bx, buffer, r.cx, got) : dos_error_access_denied;
    set_result(r, error, word(got));
}

// The new position is the origin plus CX:DX in 32-bit arithmetic, and DOS takes it as it comes:
// a position before the start of the file wraps (-1 from the start is FFFF:FFFFh) and is no
// error; reading there gives nothing, as past the end.
void seek_file(regs& r) {
    dword offset = dword(r.cx) << 16 | r.dx;
    dword origin = 0;
    dword position = 0;
    word error = dos_seek(r.bx, 0, low_byte(r.ax), origin);
    if (!error) error = dos_seek(r.bx, dword(origin + offset), 0, position);
    set_result(r, error, word(position));
    if (!error) r.dx = word(position >> 16);
}

void write_handle(regs& r) {
    const byte* text = memory_block(r.ds, r.dx, r.cx);
    if (!text || (r.bx != 1 && r.bx != 2)) return set_result(r, dos_error_invalid_handle, 0);
    if (r.bx == 2) {
        std::fflush(stdout);
        std::fwrite(text, 1, r.cx, stderr);
    } else {
        dos_write_console(reinterpret_cast<const char*>(text), r.cx);
    }
    set_result(r, 0, r.cx);
}

void write_dollar_string(regs& r) {
    std::string text;
    for (dword at = linear_address(r.ds, r.dx); at < address_space_size && pc_memory[at] != '$';
         ++at)
        text.push_back(char(pc_memory[at]));
    dos_write_console(text.data(), text.size());
}

// 07h/08h: an extended key comes as 0, then its scan code on the next call.
byte read_character() {
    if (pending_scan_code) {
        byte scan = pending_scan_code;
        pending_scan_code = 0;
        return scan;
    }
    wait_for_keystroke();
    word keystroke = bios_take_keystroke();
    byte character = low_byte(keystroke);
    if (character == 0 || character == 0xE0) {
        pending_scan_code = high_byte(keystroke);
        return 0;
    }
    return character;
}

void dos_services() {
    regs& r = service_regs();
    byte al = low_byte(r.ax);
    switch (high_byte(r.ax)) {
    case 0x02: {
        char c = char(low_byte(r.dx));
        dos_write_console(&c, 1);
        break;
    }
    case 0x07:
    case 0x08: r.ax = make_word(high_byte(r.ax), read_character()); break;
    case 0x09: write_dollar_string(r); break;
    case 0x0B:
        r.ax = make_word(high_byte(r.ax), pending_scan_code || bios_keystroke_waiting() ? 0xFF : 0);
        break;
    case 0x25: set_vector(al, {r.dx, r.ds}); break;
    case 0x35: {
        far_ptr v = get_vector(al);
        r.es = v.segment;
        r.bx = v.offset;
        break;
    }
    case 0x3D: open_file(r); break;
    case 0x3E: set_result(r, dos_close(r.bx), 0); break;
    case 0x3F: read_file(r); break;
    case 0x40: write_handle(r); break;
    case 0x42: seek_file(r); break;
    case 0x4C: machine_stop(al, "");
    default: break;
    }
}

} // namespace

void dos_install() {
    for (int& f : host_files) {
        if (f > 0) close(f - 1);
        f = 0;
    }
    pending_scan_code = 0;
    place_code(dos_entry, dos_services);
    set_vector(0x21, dos_entry);
}

word dos_open(const std::string& name, byte access_mode, word& handle) {
    interrupt_point();
    if (access_mode > 2) return dos_error_invalid_access_code;
    if (name.empty() || name.find('\0') != std::string::npos)
        return name.empty() ? dos_error_file_not_found : dos_error_access_denied;
    if (word error = check_access(name, access_mode)) return error;
    word free_handle = first_file_handle;
    while (free_handle < handle_count && host_files[free_handle] != 0) ++free_handle;
    if (free_handle == handle_count) return dos_error_too_many_open_files;
    static const int flags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    // O_NONBLOCK, and what was opened checked again: a name that became a FIFO after the check
    // must not make the open wait for a writer.
    int fd = open(name.c_str(), flags[access_mode] | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? missing_file_error(name) : error_of(errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return dos_error_access_denied;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    host_files[free_handle] = fd + 1;
    handle = free_handle;
    return 0;
}

word dos_read(word handle, byte* buffer, dword count, dword& got) {
    interrupt_point();
    got = 0;
    int fd = host_descriptor(handle);
    if (fd < 0) return dos_error_invalid_handle;
    while (got < count) {
        ssize_t n = read(fd, buffer + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return dos_error_access_denied;
        if (n == 0) break;
        got += dword(n);
    }
    return 0;
}

word dos_seek(word handle, std::int64_t offset, byte whence, dword& position) {
    interrupt_point();
    int fd = host_descriptor(handle);
    if (fd < 0) return dos_error_invalid_handle;
    static const int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (whence > 2) return 1; // invalid function
    off_t at = lseek(fd, off_t(offset), origins[whence]);
    if (at < 0) return 0x19; // seek error
    position = dword(at);
    return 0;
}

word dos_close(word handle) {
    interrupt_point();
    int fd = host_descriptor(handle);
    if (fd < 0) return dos_error_invalid_handle;
    close(fd);
    host_files[handle] = 0;
    return 0;
}

void dos_write_console(const char* text, std::size_t length) {
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}
