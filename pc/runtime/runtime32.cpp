// The 32-bit program's C library: raw file access through DOS, and a heap on the memory the
// DPMI host lends.
#include "pc/runtime/runtime32.h"
#include "pc/dos/dos.h"
#include "pc/watch.h"
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

namespace {

// What the host lends and what live blocks take of it, counted in requested bytes. memory_in_use
// never exceeds memory_lent, so their unsigned difference cannot wrap.
std::size_t memory_lent = 0;
std::size_t memory_in_use = 0;
// Negative: no limit. Zero: every request fails. Positive: that many more requests may succeed.
long successes_left = -1;
// Requested size of each live block, by address, so a release gives back exactly what was charged.
std::unordered_map<void*, std::size_t> blocks;

constexpr byte access_read = 0;

} // namespace

// Each call is heard by the machine's observers as the INT 21h it stands for.
int file_open(const char* name) {
    word handle = 0;
    word error = dos_open(name, access_read, handle);
    watched_dos_file(
        {.function = 0x3D, .name = name, .mode = access_read, .handle = handle, .error = error});
    return error != 0 ? -1 : handle;
}

long file_seek(int fd, long offset, int whence) {
    dword position = 0;
    // Checked before the narrowing to word, which would turn 10005h into handle 5. A refusal here
    // reaches neither DOS nor the observers.
    if (whence < 0 || whence > 2 || fd < 0 || fd > 0xFFFF) return -1;
    word error = dos_seek(word(fd), offset, byte(whence), position);
    watched_dos_file({.function = 0x42,
                      .mode = byte(whence),
                      .handle = word(fd),
                      .offset = offset,
                      .error = error,
                      .result = position});
    return error != 0 ? -1 : long(position);
}

long file_read(int fd, void* buffer, unsigned long count) {
    dword got = 0;
    if (fd < 0 || fd > 0xFFFF || count > 0xFFFFFFFFul) return -1;
    word error = dos_read(word(fd), static_cast<byte*>(buffer), dword(count), got);
    watched_dos_file({.function = 0x3F,
                      .handle = word(fd),
                      .count = dword(count),
                      .error = error,
                      .result = got});
    return error != 0 ? -1 : long(got);
}

void file_close(int fd) {
    if (fd < 0 || fd > 0xFFFF) return;
    word error = dos_close(word(fd));
    watched_dos_file({.function = 0x3E, .handle = word(fd), .error = error});
}

void* heap_alloc(std::size_t size) {
    if (successes_left == 0) return nullptr;
    if (size > memory_lent - memory_in_use) return nullptr;
    // A request for 0 bytes still gets a block of its own, with a non-null address, and is charged
    // 0.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) return nullptr;
    // Only successes count: after heap_fail_after(2) two requests succeed, and the third finds 0
    // above and returns null.
    if (successes_left > 0) --successes_left;
    blocks[block] = size;
    memory_in_use += size;
    return block;
}

void heap_release(void* block) {
    auto found = blocks.find(block);
    // Null, or a block already released, is not in the map and is ignored.
    if (found == blocks.end()) return;
    memory_in_use -= found->second;
    blocks.erase(found);
    std::free(block);
}

void heap_fail_after(long successes) { successes_left = successes; }

void write_stdout(const char* text, std::size_t length) { dos_write_console(text, length); }

void write_stderr(const char* text, std::size_t length) {
    // Pending standard output goes first, so the two streams keep their order on a shared
    // terminal.
    std::fflush(stdout);
    std::fwrite(text, 1, length, stderr);
    std::fflush(stderr);
}

void runtime32_reset(std::size_t dpmi_memory_bytes) {
    // Frees what the last run still held, so its pointers are dead from here on.
    for (auto& [block, size] : blocks) std::free(block);
    blocks.clear();
    memory_lent = dpmi_memory_bytes;
    memory_in_use = 0;
    successes_left = -1;
}
