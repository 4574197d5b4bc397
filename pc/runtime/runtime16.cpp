// The real-mode programs' runtime: heap, run-time error report, halt, text screen.
//
// The heap lies in conventional memory from linear 10000h up to the conventional memory size.
// Blocks are handed out first fit; each lies within one 64 KiB segment, since a real-mode pointer
// reaches no further than its segment's offset FFFFh.
#include "pc/runtime/runtime16.h"
#include "pc/hw/code_registry.h"
#include "pc/dos/dos.h"
#include "pc/stop.h"
#include "pc/hw/address_space.h"
#include <cstdio>
#include <map>
#include <unistd.h>

namespace {

constexpr dword heap_start = 0x10000;
constexpr word error_heap_overflow = 203;
constexpr word error_invalid_pointer = 204;

dword heap_end = 0;
// Linear address -> size, of every block handed out.
std::map<dword, dword> used;

dword aligned_up(dword at, dword alignment) { return (at + alignment - 1) / alignment * alignment; }

// The first place from `at` on where `size` bytes fit before the next used block, within one
// segment's reach: a block starting at linear L is addressed as (L >> 4):(L & 15).
bool fits(dword at, dword size, dword limit, bool paragraph_aligned) {
    dword offset = paragraph_aligned ? 0 : at & 15;
    return at + size <= limit && offset + size <= 0x10000;
}

dword find_place(dword size, bool paragraph_aligned) {
    dword at = heap_start;
    for (auto block = used.begin();; ++block) {
        dword limit = block == used.end() ? heap_end : block->first;
        dword candidate = paragraph_aligned ? aligned_up(at, 16) : at;
        if (fits(candidate, size, limit, paragraph_aligned)) return candidate;
        if (block == used.end()) return 0;
        at = block->first + block->second;
    }
}

} // namespace

far_ptr heap_get(word size, bool paragraph_aligned) {
    dword at = size == 0 ? 0 : find_place(size, paragraph_aligned);
    if (at == 0) runtime_error(error_heap_overflow);
    used[at] = size;
    return {word(at & 15), word(at >> 4)};
}

void heap_free(far_ptr block, word size) {
    dword at = linear_address(block.segment, block.offset);
    auto found = used.find(at);
    if (at == 0 || found == used.end() || found->second != size)
        runtime_error(error_invalid_pointer);
    used.erase(found);
}

dword heap_free_bytes() {
    dword in_use = 0;
    for (const auto& [at, size] : used) in_use += size;
    return heap_end > heap_start ? heap_end - heap_start - in_use : 0;
}

void runtime_error(word number) {
    far_ptr place = {0, program_code_segment};
    char report[64];
    int length = std::snprintf(report, sizeof report, "Runtime error %03u at %04X:%04X.\r\n",
                               unsigned(number), unsigned(place.segment), unsigned(place.offset));
    dos_write_console(report, std::size_t(length));
    machine_stop(number, "");
}

void halt(word exit_code) { machine_stop(exit_code, ""); }

void clear_text_screen() {
    static const char clear[] = "\x1b[2J\x1b[H";
    if (isatty(STDOUT_FILENO)) dos_write_console(clear, sizeof clear - 1);
}

void runtime16_reset(unsigned conventional_kb) {
    used.clear();
    heap_end = dword(conventional_kb) * 1024;
}
