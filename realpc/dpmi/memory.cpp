// The client's memory: DOS memory blocks (0100h, 0101h) and extended memory from the XMS driver
// (0500h-0502h). Nothing is paged, so locking (0600h, 0601h) has nothing to do. Every extended
// block the client still holds when it ends goes back to the driver.
#include "realpc/dpmi/host.h"

namespace {

constexpr byte dos_allocate = 0x48;
constexpr byte dos_free = 0x49;
constexpr byte xms_version = 0x00;
constexpr byte xms_query_free = 0x08;
constexpr byte xms_query_free_any = 0x88; // XMS 3.0: 32-bit sizes
constexpr byte xms_allocate = 0x09;
constexpr byte xms_allocate_any = 0x89;
constexpr byte xms_free = 0x0A;
constexpr byte xms_lock = 0x0C;
constexpr byte xms_unlock = 0x0D;
constexpr dword page_bytes = 4096;
constexpr int max_blocks = 32;
constexpr int max_dos_blocks = 16;
constexpr dword segment_bytes = 0x10000;

struct xms_block {
    word handle; // 0: the slot is free
    dword linear;
    dword bytes;
};
xms_block blocks[max_blocks];

struct dos_block {
    word selector; // 0: the slot is free
    word segment;
    word descriptors;
};
dos_block dos_blocks[max_dos_blocks];

bool fail(client_frame& f) {
    f.eflags |= carry_bit;
    return true;
}

bool xms_version_3() {
    dpmi_real_mode_call r{};
    r.eax = dword(xms_version) << 8;
    return host_xms_call(r) >= 0x0300;
}

// The largest free block and all free memory, in KiB.
void xms_free_kib(dword& largest, dword& total) {
    dpmi_real_mode_call r{};
    bool wide = xms_version_3();
    r.eax = dword(wide ? xms_query_free_any : xms_query_free) << 8;
    host_xms_call(r);
    largest = wide ? r.eax : word(r.eax);
    total = wide ? r.edx : word(r.edx);
}

bool allocate_extended(dword bytes, xms_block& b) {
    dword kib = (bytes + 1023) / 1024;
    dpmi_real_mode_call r{};
    bool wide = xms_version_3();
    if (!wide && kib > 0xFFFF) return false;
    r.eax = dword(wide ? xms_allocate_any : xms_allocate) << 8;
    r.edx = kib;
    if (host_xms_call(r) != 1) return false;
    word handle = word(r.edx);
    r = {};
    r.eax = dword(xms_lock) << 8;
    r.edx = handle;
    if (host_xms_call(r) != 1) {
        r = {};
        r.eax = dword(xms_free) << 8;
        r.edx = handle;
        host_xms_call(r);
        return false;
    }
    b = {handle, dword(word(r.edx)) << 16 | word(r.ebx), bytes};
    return true;
}

void release_extended(xms_block& b) {
    dpmi_real_mode_call r{};
    r.eax = dword(xms_unlock) << 8;
    r.edx = b.handle;
    host_xms_call(r);
    r = {};
    r.eax = dword(xms_free) << 8;
    r.edx = b.handle;
    host_xms_call(r);
    b = {};
}

// 0500h: the 48-byte record at ES:EDI. Fields the host has no figure for hold FFFFFFFFh.
void free_memory_information(client_frame& f, dword* record) {
    dword largest_kib = 0, total_kib = 0;
    xms_free_kib(largest_kib, total_kib);
    for (int i = 0; i < 12; ++i) record[i] = 0xFFFFFFFF;
    record[0] = largest_kib * 1024;
    record[1] = record[2] = largest_kib * 1024 / page_bytes;
    record[4] = record[5] = record[6] = total_kib * 1024 / page_bytes;
    record[8] = 0; // no paging file
    f.eflags &= ~carry_bit;
}

bool allocate_memory(client_frame& f) {
    dword bytes = word(f.ebx) << 16 | word(f.ecx);
    int i = 0;
    while (i < max_blocks && blocks[i].handle != 0) ++i;
    if (bytes == 0 || i == max_blocks || !allocate_extended(bytes, blocks[i])) return fail(f);
    f.ebx = (f.ebx & 0xFFFF0000u) | (blocks[i].linear >> 16);
    f.ecx = (f.ecx & 0xFFFF0000u) | (blocks[i].linear & 0xFFFF);
    f.esi = f.esi & 0xFFFF0000u;
    f.edi = (f.edi & 0xFFFF0000u) | blocks[i].handle;
    return true;
}

xms_block* block_of(const client_frame& f) {
    dword handle = word(f.esi) << 16 | word(f.edi);
    for (xms_block& b : blocks)
        if (b.handle != 0 && b.handle == handle) return &b;
    return nullptr;
}

// 0100h: BX paragraphs. Over 64 KiB, one descriptor per 64 KiB, the first covering the whole
// block, the last the rest.
bool allocate_dos_memory(client_frame& f) {
    word paragraphs = word(f.ebx);
    int slot = 0;
    while (slot < max_dos_blocks && dos_blocks[slot].selector != 0) ++slot;
    if (slot == max_dos_blocks || paragraphs == 0) return fail(f);
    dpmi_real_mode_call r{};
    r.eax = dword(dos_allocate) << 8;
    r.ebx = paragraphs;
    if (!host_dos_call(r)) {
        f.eax = (f.eax & 0xFFFF0000u) | word(r.eax);
        f.ebx = (f.ebx & 0xFFFF0000u) | word(r.ebx);
        return fail(f);
    }
    word segment = word(r.eax);
    dword bytes = dword(paragraphs) << 4;
    word count = word((bytes + segment_bytes - 1) / segment_bytes);
    word first = 0;
    for (word k = 0; k < count; ++k) {
        dword offset = dword(k) * segment_bytes;
        dword rest = bytes - offset;
        dword limit = (k == 0 ? bytes : rest > segment_bytes ? segment_bytes : rest) - 1;
        word s = make_client_selector((dword(segment) << 4) + offset, limit, false);
        if (k == 0) first = s;
        if (s == 0) { // out of descriptors: give everything back
            free_client_selectors(first, k);
            r = {};
            r.eax = dword(dos_free) << 8;
            r.es = segment;
            host_dos_call(r);
            return fail(f);
        }
    }
    dos_blocks[slot] = {first, segment, count};
    f.eax = (f.eax & 0xFFFF0000u) | segment;
    f.edx = (f.edx & 0xFFFF0000u) | first;
    return true;
}

bool free_dos_memory(client_frame& f) {
    word selector = word(f.edx & ~3);
    for (dos_block& b : dos_blocks) {
        if (b.selector == 0 || b.selector != selector) continue;
        dpmi_real_mode_call r{};
        r.eax = dword(dos_free) << 8;
        r.es = b.segment;
        if (!host_dos_call(r)) return fail(f);
        free_client_selectors(b.selector, b.descriptors);
        b = {};
        return true;
    }
    return fail(f);
}

} // namespace

dword host_base() { return dword(host_segment) << 4; }

dword linear_of(const void* host_pointer) {
    return dword(reinterpret_cast<std::uintptr_t>(host_pointer)) + host_base();
}

void memory_reset() {
    for (xms_block& b : blocks) b = {};
    for (dos_block& b : dos_blocks) b = {};
}

void memory_release_all() {
    for (xms_block& b : blocks)
        if (b.handle != 0) release_extended(b);
}

bool memory_service(client_frame& f) {
    switch (word(f.eax)) {
    case 0x0100: return allocate_dos_memory(f);
    case 0x0101: return free_dos_memory(f);
    case 0x0500: {
        dword base = 0;
        if (!selector_base(word(f.es), base)) return fail(f);
        free_memory_information(f, at_linear<dword>(base + f.edi));
        return true;
    }
    case 0x0501: return allocate_memory(f);
    case 0x0502: {
        xms_block* b = block_of(f);
        if (b == nullptr) return fail(f);
        release_extended(*b);
        return true;
    }
    case 0x0600: // lock and unlock linear regions: nothing is ever paged out
    case 0x0601: return true;
    default: return false;
    }
}
