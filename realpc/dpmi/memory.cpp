// The client's memory: DOS memory blocks (0100h-0102h) and extended memory from the XMS driver
// (0500h-0503h), and the host's interrupt stack, a block of extended memory of its own. Nothing
// is paged, so locking and paging hints (0600h-0603h, 0702h, 0703h) have nothing to do, and
// physical memory (0800h) lies at its own linear address. Every block the client still holds
// when it ends goes back.
//
// The driver is not taken on trust: a size it cannot have is never asked of it, and a block it
// hands out must be as large as asked and lie apart from every other block the host holds.
#include "realpc/dpmi/host.h"

namespace {

constexpr byte dos_allocate = 0x48;
constexpr byte dos_free = 0x49;
constexpr byte dos_resize = 0x4A;
constexpr byte xms_version = 0x00;
constexpr byte xms_query_free = 0x08;
constexpr byte xms_allocate = 0x09;
constexpr byte xms_free = 0x0A;
constexpr byte xms_lock = 0x0C;
constexpr byte xms_unlock = 0x0D;
constexpr byte xms_handle_information = 0x0E;
constexpr byte xms_32_bit = 0x80; // XMS 3.0: the same functions with 32-bit sizes in KiB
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
xms_block interrupt_stack{};

struct dos_block {
    word selector; // 0: the slot is free
    word segment;
    word descriptors;
};
dos_block dos_blocks[max_dos_blocks];

bool xms_version_3() {
    dpmi_real_mode_call r{};
    r.eax = dword(xms_version) << 8;
    return host_xms_call(r) >= 0x0300;
}

// An XMS function with DX = `dx`: the 32-bit one where the driver has it.
word xms(byte function, dword dx, dpmi_real_mode_call& r, bool wide) {
    r = {};
    r.eax = dword(wide ? function | xms_32_bit : function) << 8;
    r.edx = dx;
    return host_xms_call(r);
}

// The largest free block and all free memory, in KiB.
void xms_free_kib(dword& largest, dword& total) {
    dpmi_real_mode_call r{};
    bool wide = xms_version_3();
    xms(xms_query_free, 0, r, wide);
    largest = wide ? r.eax : word(r.eax);
    total = wide ? r.edx : word(r.edx);
}

void xms_release(word handle) {
    dpmi_real_mode_call r{};
    xms(xms_unlock, handle, r, false);
    xms(xms_free, handle, r, false);
}

bool overlaps(const xms_block& a, dword linear, dword bytes) {
    return a.handle != 0 && linear < a.linear + a.bytes && a.linear < linear + bytes;
}

bool apart_from_every_block(dword linear, dword bytes) {
    if (overlaps(interrupt_stack, linear, bytes)) return false;
    for (const xms_block& b : blocks)
        if (overlaps(b, linear, bytes)) return false;
    return true;
}

// `bytes` of extended memory, rounded up to whole KiB, locked: 0 or the DPMI error.
word allocate_extended(dword bytes, xms_block& b) {
    if (bytes == 0) return error_invalid_value;
    dword kib = bytes / 1024 + (bytes % 1024 != 0);
    dword largest = 0, total = 0;
    xms_free_kib(largest, total);
    bool wide = xms_version_3();
    if (kib > largest || (!wide && kib > 0xFFFF)) return error_physical_memory;
    dpmi_real_mode_call r{};
    if (xms(xms_allocate, kib, r, wide) != 1) return error_physical_memory;
    word handle = word(r.edx);
    // The size the driver gave: a driver that keeps only part of the KiB count gives less.
    bool wide_answer = wide && xms(xms_handle_information, handle, r, true) == 1;
    if (!wide_answer) xms(xms_handle_information, handle, r, false);
    dword given = wide_answer ? r.edx : word(r.edx);
    if (word(r.eax) != 1 || given < kib) {
        xms(xms_free, handle, r, false);
        return error_physical_memory;
    }
    if (xms(xms_lock, handle, r, false) != 1) {
        xms(xms_free, handle, r, false);
        return error_physical_memory;
    }
    dword linear = dword(word(r.edx)) << 16 | word(r.ebx);
    if (!apart_from_every_block(linear, bytes)) {
        xms_release(handle);
        return error_physical_memory;
    }
    b = {handle, linear, bytes};
    return 0;
}

// 0500h: the 48-byte record at ES:EDI. Fields the host has no figure for hold FFFFFFFFh.
bool free_memory_information(client_frame& f) {
    auto* record = static_cast<dword*>(client_bytes(word(f.es), f.edi, 48));
    if (record == nullptr) return fail(f, error_invalid_value);
    dword largest_kib = 0, total_kib = 0;
    xms_free_kib(largest_kib, total_kib);
    for (int i = 0; i < 12; ++i) record[i] = 0xFFFFFFFF;
    record[0] = largest_kib * 1024;
    record[1] = record[2] = largest_kib * 1024 / page_bytes;
    record[4] = record[5] = record[6] = total_kib * 1024 / page_bytes;
    record[8] = 0; // no paging file
    return true;
}

xms_block* free_slot() {
    for (xms_block& b : blocks)
        if (b.handle == 0) return &b;
    return nullptr;
}

void give_block(client_frame& f, const xms_block& b) {
    f.ebx = (f.ebx & 0xFFFF0000u) | (b.linear >> 16);
    f.ecx = (f.ecx & 0xFFFF0000u) | (b.linear & 0xFFFF);
    f.esi = f.esi & 0xFFFF0000u;
    f.edi = (f.edi & 0xFFFF0000u) | b.handle;
}

bool allocate_memory(client_frame& f) {
    dword bytes = word(f.ebx) << 16 | word(f.ecx);
    xms_block* b = free_slot();
    if (b == nullptr) return fail(f, error_handle_unavailable);
    if (word error = allocate_extended(bytes, *b)) return fail(f, error);
    give_block(f, *b);
    return true;
}

xms_block* block_of(const client_frame& f) {
    dword handle = word(f.esi) << 16 | word(f.edi);
    for (xms_block& b : blocks)
        if (b.handle != 0 && b.handle == handle) return &b;
    return nullptr;
}

// 0503h: a new block of BX:CX bytes with the old one's bytes as far as both go, the old one
// freed; the client's old block stays as it was where the new one cannot be had.
bool resize_memory(client_frame& f) {
    xms_block* old = block_of(f);
    if (old == nullptr) return fail(f, error_invalid_handle);
    xms_block* b = free_slot();
    if (b == nullptr) return fail(f, error_handle_unavailable);
    dword bytes = word(f.ebx) << 16 | word(f.ecx);
    if (word error = allocate_extended(bytes, *b)) return fail(f, error);
    const byte* from = at_linear<byte>(old->linear);
    byte* to = at_linear<byte>(b->linear);
    for (dword i = 0; i < old->bytes && i < bytes; ++i) to[i] = from[i];
    xms_release(old->handle);
    *old = {};
    give_block(f, *b);
    return true;
}

dos_block* dos_block_of(word selector) {
    for (dos_block& b : dos_blocks)
        if (b.selector != 0 && b.selector == word(selector | CLIENT_PRIVILEGE)) return &b;
    return nullptr;
}

word descriptors_for(dword bytes) { return word((bytes + segment_bytes - 1) / segment_bytes); }

// Over 64 KiB, one descriptor per 64 KiB, the first covering the whole block, the last the rest.
void describe(const dos_block& b, dword bytes) {
    for (word k = 0; k < b.descriptors; ++k) {
        dword offset = dword(k) * segment_bytes;
        dword rest = bytes - offset;
        dword limit = (k == 0 ? bytes : rest > segment_bytes ? segment_bytes : rest) - 1;
        set_client_data_selector(word(b.selector + 8 * k), (dword(b.segment) << 4) + offset, limit);
    }
}

void dos_failure(client_frame& f, const dpmi_real_mode_call& r) {
    fail(f, word(r.eax));
    f.ebx = (f.ebx & 0xFFFF0000u) | word(r.ebx);
}

// 0100h: BX paragraphs, with a run of descriptors for them.
bool allocate_dos_memory(client_frame& f) {
    word paragraphs = word(f.ebx);
    dos_block* slot = nullptr;
    for (dos_block& b : dos_blocks)
        if (b.selector == 0 && slot == nullptr) slot = &b;
    if (slot == nullptr) return fail(f, error_descriptor_unavailable);
    if (paragraphs == 0) return fail(f, error_invalid_value);
    dword bytes = dword(paragraphs) << 4;
    word count = descriptors_for(bytes);
    word first = make_client_selectors(count);
    if (first == 0) return fail(f, error_descriptor_unavailable);
    dpmi_real_mode_call r{};
    r.eax = dword(dos_allocate) << 8;
    r.ebx = paragraphs;
    if (!host_dos_call(r)) {
        free_client_selectors(first, count);
        dos_failure(f, r);
        return true;
    }
    *slot = {first, word(r.eax), count};
    describe(*slot, bytes);
    f.eax = (f.eax & 0xFFFF0000u) | slot->segment;
    f.edx = (f.edx & 0xFFFF0000u) | first;
    return true;
}

bool free_dos_memory(client_frame& f) {
    dos_block* b = dos_block_of(word(f.edx));
    if (b == nullptr) return fail(f, error_invalid_selector);
    dpmi_real_mode_call r{};
    r.eax = dword(dos_free) << 8;
    r.es = b->segment;
    if (!host_dos_call(r)) {
        dos_failure(f, r);
        return true;
    }
    free_client_selectors(b->selector, b->descriptors);
    *b = {};
    return true;
}

// 0102h: the block of selector DX to BX paragraphs; a block that needs more descriptors needs
// those that follow its own to be free.
bool resize_dos_memory(client_frame& f) {
    dos_block* b = dos_block_of(word(f.edx));
    if (b == nullptr) return fail(f, error_invalid_selector);
    word paragraphs = word(f.ebx);
    if (paragraphs == 0) return fail(f, error_invalid_value);
    dword bytes = dword(paragraphs) << 4;
    word count = descriptors_for(bytes);
    word more = count > b->descriptors ? word(count - b->descriptors) : 0;
    word after = word(b->selector + 8 * b->descriptors);
    if (more != 0 && !claim_client_selectors(after, more))
        return fail(f, error_descriptor_unavailable);
    dpmi_real_mode_call r{};
    r.eax = dword(dos_resize) << 8;
    r.ebx = paragraphs;
    r.es = b->segment;
    if (!host_dos_call(r)) {
        if (more != 0) free_client_selectors(after, more);
        dos_failure(f, r);
        return true;
    }
    if (count < b->descriptors)
        free_client_selectors(word(b->selector + 8 * count), word(b->descriptors - count));
    b->descriptors = count;
    describe(*b, bytes);
    return true;
}

// 0800h: physical memory above 1 MiB (a device's) at BX:CX, SI:DI bytes. Nothing is paged, so
// its linear address is the physical one.
bool map_physical(client_frame& f) {
    dword physical = word(f.ebx) << 16 | word(f.ecx);
    dword bytes = word(f.esi) << 16 | word(f.edi);
    if (physical < 0x100000 || bytes == 0 || physical + (bytes - 1) < physical)
        return fail(f, error_invalid_value);
    return true;
}

} // namespace

dword host_base() { return dword(host_segment) << 4; }

dword linear_of(const void* host_pointer) { return host_offset(host_pointer) + host_base(); }

bool memory_reset(dword& interrupt_stack_linear) {
    for (xms_block& b : blocks) b = {};
    for (dos_block& b : dos_blocks) b = {};
    interrupt_stack = {};
    xms_block stack{};
    if (allocate_extended(INTERRUPT_STACK_BLOCK, stack) != 0) return false;
    interrupt_stack = stack;
    interrupt_stack_linear = stack.linear;
    return true;
}

void memory_release_all(bool dos_memory_too) {
    for (xms_block& b : blocks)
        if (b.handle != 0) xms_release(b.handle);
    if (interrupt_stack.handle != 0) xms_release(interrupt_stack.handle);
    interrupt_stack = {};
    for (dos_block& b : dos_blocks) {
        if (b.selector == 0 || !dos_memory_too) continue;
        dpmi_real_mode_call r{};
        r.eax = dword(dos_free) << 8;
        r.es = b.segment;
        host_dos_call(r);
    }
    for (xms_block& b : blocks) b = {};
    for (dos_block& b : dos_blocks) b = {};
}

bool memory_service(client_frame& f) {
    switch (word(f.eax)) {
    case 0x0100: return allocate_dos_memory(f);
    case 0x0101: return free_dos_memory(f);
    case 0x0102: return resize_dos_memory(f);
    case 0x0500: return free_memory_information(f);
    case 0x0501: return allocate_memory(f);
    case 0x0502: {
        xms_block* b = block_of(f);
        if (b == nullptr) return fail(f, error_invalid_handle);
        xms_release(b->handle);
        *b = {};
        return true;
    }
    case 0x0503: return resize_memory(f);
    case 0x0600: // locking, unlocking, paging hints: nothing is ever paged out
    case 0x0601:
    case 0x0602:
    case 0x0603:
    case 0x0702:
    case 0x0703: return true;
    case 0x0604: // the page size in BX:CX
        f.ebx &= 0xFFFF0000u;
        f.ecx = (f.ecx & 0xFFFF0000u) | page_bytes;
        return true;
    case 0x0800: return map_physical(f);
    default: return false;
    }
}
