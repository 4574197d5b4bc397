// The 32-bit heap on memory the DPMI host lends (0501h, 0502h). It takes chunks of at least
// 256 KiB from the host and hands out blocks from them, first fit; a chunk whose blocks are all
// free again goes back to the host. As on the emulated PC, at most 64 MiB are handed out at
// once, and a request the heap cannot meet returns null. A release of anything it did not hand
// out is ignored.
#include "platform/runtime32.h"
#include "realpc/extender/extender.h"

namespace {

constexpr std::size_t heap_limit = std::size_t(64) << 20; // what the emulated PC lends by default
constexpr dword chunk_bytes = 256 * 1024;
constexpr dword page_bytes = 4096;
constexpr dword alignment = 8;

struct block {
    dword size;    // bytes after the header
    dword request; // 0: free; else the bytes asked for, + 1
};
struct chunk {
    chunk* next;
    dword handle;
    dword size; // bytes of blocks after the header
    dword pad;
};
static_assert(sizeof(block) == alignment && sizeof(chunk) == 2 * alignment);

chunk* chunks = nullptr;
std::size_t in_use = 0;

block* first_block(chunk* c) { return reinterpret_cast<block*>(c + 1); }
block* next_block(block* b) {
    return reinterpret_cast<block*>(reinterpret_cast<byte*>(b + 1) + b->size);
}
byte* chunk_end(chunk* c) { return reinterpret_cast<byte*>(first_block(c)) + c->size; }

chunk* new_chunk(dword least) {
    dword bytes = least + sizeof(chunk) + sizeof(block);
    if (bytes < chunk_bytes) bytes = chunk_bytes;
    bytes = (bytes + page_bytes - 1) & ~(page_bytes - 1);
    dword eax = 0x0501, ebx = bytes >> 16, ecx = bytes & 0xFFFF, edx = 0, esi = 0, edi = 0;
    if (!dpmi_call(eax, ebx, ecx, edx, esi, edi)) return nullptr;
    dword linear = (ebx & 0xFFFF) << 16 | (ecx & 0xFFFF);
    dword handle = (esi & 0xFFFF) << 16 | (edi & 0xFFFF);
    dword offset = linear - program_base();
    reach_offset(offset + bytes - 1);
    auto* c = reinterpret_cast<chunk*>(offset);
    *c = {chunks, handle, bytes - dword(sizeof(chunk)), 0};
    *first_block(c) = {c->size - dword(sizeof(block)), 0};
    chunks = c;
    return c;
}

void return_chunk(chunk* c) {
    chunk** link = &chunks;
    while (*link != c) link = &(*link)->next;
    *link = c->next;
    dword eax = 0x0502, ebx = 0, ecx = 0, edx = 0, esi = c->handle >> 16, edi = c->handle & 0xFFFF;
    dpmi_call(eax, ebx, ecx, edx, esi, edi);
}

// Takes `need` bytes from free block b, leaving the rest a free block of its own if it can be.
void* take(block* b, dword need, dword request) {
    if (b->size >= need + sizeof(block) + alignment) {
        auto* rest = reinterpret_cast<block*>(reinterpret_cast<byte*>(b + 1) + need);
        *rest = {b->size - need - dword(sizeof(block)), 0};
        b->size = need;
    }
    b->request = request + 1;
    return b + 1;
}

void* take_from(chunk* c, dword need, dword request) {
    for (block* b = first_block(c); reinterpret_cast<byte*>(b) < chunk_end(c); b = next_block(b))
        if (b->request == 0 && b->size >= need) return take(b, need, request);
    return nullptr;
}

// The chunk and block that hand out `p`, if the heap handed it out.
bool find(void* p, chunk*& in, block*& found) {
    for (chunk* c = chunks; c != nullptr; c = c->next)
        for (block* b = first_block(c); reinterpret_cast<byte*>(b) < chunk_end(c);
             b = next_block(b))
            if (b + 1 == p && b->request != 0) {
                in = c;
                found = b;
                return true;
            }
    return false;
}

// Free neighbours become one block; a chunk that is one free block goes back to the host.
void merge_free_blocks(chunk* c) {
    block* b = first_block(c);
    while (reinterpret_cast<byte*>(b) < chunk_end(c)) {
        block* n = next_block(b);
        if (b->request == 0 && reinterpret_cast<byte*>(n) < chunk_end(c) && n->request == 0)
            b->size += dword(sizeof(block)) + n->size;
        else b = n;
    }
    block* only = first_block(c);
    if (only->request == 0 && only->size + sizeof(block) == c->size) return_chunk(c);
}

} // namespace

void* heap_alloc(std::size_t size) {
    if (size > heap_limit - in_use) return nullptr;
    dword need = dword((size + alignment - 1) & ~std::size_t(alignment - 1));
    if (need == 0) need = alignment;
    void* p = nullptr;
    for (chunk* c = chunks; c != nullptr && p == nullptr; c = c->next)
        p = take_from(c, need, dword(size));
    if (p == nullptr) {
        chunk* c = new_chunk(need);
        if (c == nullptr) return nullptr;
        p = take_from(c, need, dword(size));
    }
    in_use += size;
    return p;
}

void heap_release(void* p) {
    chunk* c = nullptr;
    block* b = nullptr;
    if (p == nullptr || !find(p, c, b)) return;
    in_use -= b->request - 1;
    b->request = 0;
    merge_free_blocks(c);
}

// The data selector reaches the heap's memory; the host's memory lies above the program, so
// raising the limit is enough. A limit past 1 MiB counts pages: its low 12 bits set.
void reach_offset(dword offset) {
    word selector = program_data_selector();
    if (segment_limit(selector) >= offset) return;
    dword limit = offset | 0xFFF;
    dpmi_set_segment_limit(selector, limit);
}
