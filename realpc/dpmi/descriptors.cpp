// The global descriptor table: the host's four descriptors, then a pool the client's come from
// (services 0000h-0009h). The client's descriptors have privilege level 0, as the client has.
#include "realpc/dpmi/host.h"

namespace {

struct descriptor {
    word limit_low;
    word base_low;
    byte base_middle;
    byte access;
    byte flags_limit_high; // G, D/B, 0, AVL, then limit bits 16-19
    byte base_high;
};
static_assert(sizeof(descriptor) == 8);

constexpr byte present = 0x80;
constexpr byte segment_kind = 0x10; // code or data, not a system descriptor
constexpr byte privilege_bits = 0x60;
constexpr byte code_readable = 0x0A;
constexpr byte data_writable = 0x02;
constexpr byte code_bit = 0x08;
constexpr byte granularity_4k = 0x80;
constexpr byte default_32_bit = 0x40;
constexpr byte extended_rights = granularity_4k | default_32_bit | 0x10; // G, D/B, AVL
constexpr dword byte_granular_limit = 0xFFFFF;
constexpr word selector_step = 8;

// The table lies with the host's real-mode data (switch.S), which fills in the host's own four
// descriptors before it first enters protected mode.
extern "C" descriptor host_gdt[GDT_ENTRIES];
descriptor* const gdt = host_gdt;
bool in_use[CLIENT_DESCRIPTORS];
word segment_selectors[CLIENT_DESCRIPTORS]; // 0002h's: the real-mode segment, or 0

descriptor& entry(word selector) { return gdt[selector >> 3]; }

void set_base(descriptor& d, dword base) {
    d.base_low = word(base);
    d.base_middle = byte(base >> 16);
    d.base_high = byte(base >> 24);
}

dword base_of(const descriptor& d) {
    return dword(d.base_low) | dword(d.base_middle) << 16 | dword(d.base_high) << 24;
}

// A limit above 1 MiB is counted in pages of 4 KiB, so its low 12 bits must all be set.
bool set_limit(descriptor& d, dword limit) {
    bool pages = limit > byte_granular_limit;
    if (pages && (limit & 0xFFF) != 0xFFF) return false;
    dword units = pages ? limit >> 12 : limit;
    d.limit_low = word(units);
    d.flags_limit_high = byte((d.flags_limit_high & ~(granularity_4k | 0x0F)) |
                              (pages ? granularity_4k : 0) | ((units >> 16) & 0x0F));
    return true;
}

void make(descriptor& d, dword base, dword limit, byte access, bool is_32_bit) {
    d = {};
    set_base(d, base);
    d.access = access;
    d.flags_limit_high = is_32_bit ? default_32_bit : 0;
    set_limit(d, limit);
}

int index_of(word selector) {
    if (selector < FIRST_CLIENT_SELECTOR || (selector & 7) != 0) return -1;
    int i = (selector - FIRST_CLIENT_SELECTOR) / selector_step;
    return i < CLIENT_DESCRIPTORS ? i : -1;
}

word selector_of(int index) { return word(FIRST_CLIENT_SELECTOR + index * selector_step); }

// A run of `count` free descriptors, each a present data segment of base 0 and limit 0.
int allocate(int count) {
    for (int first = 0; count > 0 && first + count <= CLIENT_DESCRIPTORS; ++first) {
        int n = 0;
        while (n < count && !in_use[first + n]) ++n;
        if (n < count) {
            first += n;
            continue;
        }
        for (int i = first; i < first + count; ++i) {
            in_use[i] = true;
            make(gdt[5 + i], 0, 0, present | segment_kind | data_writable, false);
        }
        return first;
    }
    return -1;
}

void set_result_selector(client_frame& f, word selector) {
    f.eax = (f.eax & 0xFFFF0000u) | selector;
}

bool fail(client_frame& f) {
    f.eflags |= carry_bit;
    return true;
}

// 0009h: a code or data segment of the client's privilege, present.
bool rights_acceptable(byte access) {
    return (access & present) && (access & segment_kind) && (access & privilege_bits) == 0;
}

word client_selector_from(const client_frame& f) { return word(f.ebx); }

bool segment_to_descriptor(client_frame& f) {
    word segment = word(f.ebx);
    for (int i = 0; i < CLIENT_DESCRIPTORS; ++i)
        if (in_use[i] && segment_selectors[i] == segment) {
            set_result_selector(f, selector_of(i));
            return true;
        }
    int i = allocate(1);
    if (i < 0) return fail(f);
    make(gdt[5 + i], dword(segment) << 4, 0xFFFF, present | segment_kind | data_writable, false);
    segment_selectors[i] = segment;
    set_result_selector(f, selector_of(i));
    return true;
}

} // namespace

void descriptors_reset() {
    for (int i = 0; i < CLIENT_DESCRIPTORS; ++i) {
        in_use[i] = false;
        segment_selectors[i] = 0;
        gdt[5 + i] = {};
    }
}

word make_client_selector(dword base, dword limit, bool code) {
    int i = allocate(1);
    if (i < 0) return 0;
    byte access = present | segment_kind | (code ? code_bit | code_readable : data_writable);
    make(gdt[5 + i], base, limit, access, false);
    return selector_of(i);
}

void set_client_selector_base(word selector, dword base) {
    int i = index_of(selector);
    if (i >= 0 && in_use[i]) set_base(gdt[5 + i], base);
}

void free_client_selectors(word first, word count) {
    for (word k = 0; k < count; ++k) {
        int i = index_of(word(first + k * selector_step));
        if (i < 0) continue;
        in_use[i] = false;
        gdt[5 + i] = {};
    }
}

bool client_selector_in_use(word selector) {
    int i = index_of(word(selector & ~3));
    return i >= 0 && in_use[i];
}

bool selector_base(word selector, dword& base) {
    selector = word(selector & ~3);
    if (selector == 0 || (selector >> 3) >= GDT_ENTRIES) return false;
    if (selector >= FIRST_CLIENT_SELECTOR && !client_selector_in_use(selector)) return false;
    base = base_of(entry(selector));
    return true;
}

bool selector_is_32_bit(word selector) {
    return (entry(word(selector & ~3)).flags_limit_high & default_32_bit) != 0;
}

bool descriptor_service(client_frame& f) {
    word function = word(f.eax);
    word selector = word(client_selector_from(f) & ~3);
    int index = index_of(selector);
    bool mine = index >= 0 && in_use[index];
    dword value = dword(word(f.ecx)) << 16 | word(f.edx);
    switch (function) {
    case 0x0000: { // allocate CX descriptors
        int first = allocate(word(f.ecx));
        if (first < 0) return fail(f);
        set_result_selector(f, selector_of(first));
        return true;
    }
    case 0x0001: // free the descriptor BX
        if (!mine || segment_selectors[index] != 0) return fail(f);
        in_use[index] = false;
        gdt[5 + index] = {};
        return true;
    case 0x0002: return segment_to_descriptor(f);
    case 0x0003: set_result_selector(f, selector_step); return true;
    case 0x0004: // lock and unlock a selector: nothing moves, nothing to do
    case 0x0005: return true;
    case 0x0006: { // the base of BX into CX:DX
        dword base = 0;
        if (!selector_base(selector, base)) return fail(f);
        f.ecx = (f.ecx & 0xFFFF0000u) | (base >> 16);
        f.edx = (f.edx & 0xFFFF0000u) | (base & 0xFFFF);
        return true;
    }
    case 0x0007:
        if (!mine) return fail(f);
        set_base(gdt[5 + index], value);
        return true;
    case 0x0008:
        if (!mine || !set_limit(gdt[5 + index], value)) return fail(f);
        return true;
    case 0x0009: { // CL the access rights, CH the 386's extended ones
        byte access = byte(f.ecx), extended = byte(f.ecx >> 8);
        if (!mine || !rights_acceptable(access)) return fail(f);
        descriptor& d = gdt[5 + index];
        d.access = access;
        d.flags_limit_high = byte((d.flags_limit_high & 0x0F) | (extended & extended_rights));
        return true;
    }
    default: return false;
    }
}
