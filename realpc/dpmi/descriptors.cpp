// The global descriptor table: the host's own descriptors, then a pool the client's come from
// (services 0000h-000Ch). The client's descriptors have privilege level 3, as the client has,
// and its selectors request level 3.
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

// The access byte: present, DPL (bits 5-6), S (a code or data segment, not a system one), then
// the type: for code, executable (bit 3) and readable (bit 1); for data, expand-down (bit 2)
// and writable (bit 1).
constexpr byte present = 0x80;
constexpr byte privilege_bits = 0x60;
constexpr byte client_privilege = CLIENT_PRIVILEGE << 5;
constexpr byte segment_kind = 0x10;
constexpr byte code_bit = 0x08;
constexpr byte code_readable = 0x02;
constexpr byte data_expand_down = 0x04;
constexpr byte data_writable = 0x02;
constexpr byte available_task_32 = 0x09; // a system descriptor: a 386 task state segment
// The flags: G counts the limit in pages of 4 KiB, D/B makes code 32-bit and a stack's pointer
// ESP (and an expand-down segment's upper bound 4 GiB).
constexpr byte granularity_4k = 0x80;
constexpr byte default_32_bit = 0x40;
constexpr byte extended_rights = granularity_4k | default_32_bit | 0x10; // G, D/B, AVL
constexpr dword byte_granular_limit = 0xFFFFF;
constexpr word selector_step = 8;
constexpr word requested_privilege = CLIENT_PRIVILEGE;
// A writable data segment of the client's.
constexpr byte client_data = present | client_privilege | segment_kind | data_writable;
constexpr byte segment_not_present = 11, stack_fault = 12, general_protection_fault = 13;

// The table lies with the host's real-mode data (switch.S), which fills in the host's first four
// descriptors before it first enters protected mode.
extern "C" descriptor host_gdt[GDT_ENTRIES];
descriptor* const gdt = host_gdt;
bool in_use[CLIENT_DESCRIPTORS];
word segment_selectors[CLIENT_DESCRIPTORS]; // 0002h's: the real-mode segment, or 0

descriptor& entry(word selector) { return gdt[selector >> 3]; }
descriptor& client_entry(int index) { return gdt[HOST_DESCRIPTORS + index]; }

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

dword limit_of(const descriptor& d) {
    dword units = dword(d.limit_low) | dword(d.flags_limit_high & 0x0F) << 16;
    return (d.flags_limit_high & granularity_4k) ? units << 12 | 0xFFF : units;
}

void make(descriptor& d, dword base, dword limit, byte access, bool is_32_bit) {
    d = {};
    set_base(d, base);
    d.access = access;
    d.flags_limit_high = is_32_bit ? default_32_bit : 0;
    set_limit(d, limit);
}

int index_of(word selector) {
    selector = word(selector & ~3);
    if (selector < FIRST_CLIENT_SELECTOR) return -1;
    int i = (selector - FIRST_CLIENT_SELECTOR) / selector_step;
    return i < CLIENT_DESCRIPTORS ? i : -1;
}

word selector_of(int index) {
    return word(FIRST_CLIENT_SELECTOR + index * selector_step) | requested_privilege;
}

// Descriptors first to first + count - 1 in use, each a present data segment of base 0 and
// limit 0.
void take(int first, int count) {
    for (int i = first; i < first + count; ++i) {
        in_use[i] = true;
        make(client_entry(i), 0, 0, client_data, false);
    }
}

// A run of `count` free descriptors, taken.
int allocate(int count) {
    for (int first = 0; count > 0 && first + count <= CLIENT_DESCRIPTORS; ++first) {
        int n = 0;
        while (n < count && !in_use[first + n]) ++n;
        if (n < count) {
            first += n;
            continue;
        }
        take(first, count);
        return first;
    }
    return -1;
}

void set_result_selector(client_frame& f, word selector) {
    f.eax = (f.eax & 0xFFFF0000u) | selector;
}

// 0009h and 000Ch: a present code or data segment of the client's privilege.
bool rights_acceptable(byte access) {
    return (access & present) && (access & segment_kind) &&
           (access & privilege_bits) == client_privilege;
}

bool segment_to_descriptor(client_frame& f) {
    word segment = word(f.ebx);
    for (int i = 0; i < CLIENT_DESCRIPTORS; ++i)
        if (in_use[i] && segment_selectors[i] == segment) {
            set_result_selector(f, selector_of(i));
            return true;
        }
    int i = allocate(1);
    if (i < 0) return fail(f, error_descriptor_unavailable);
    make(client_entry(i), dword(segment) << 4, 0xFFFF, client_data, false);
    segment_selectors[i] = segment;
    set_result_selector(f, selector_of(i));
    return true;
}

// 000Ah: a data descriptor with the base and limit of the code segment BX.
bool alias(client_frame& f, int index) {
    if (index < 0 || !in_use[index] || !(client_entry(index).access & code_bit))
        return fail(f, error_invalid_selector);
    int i = allocate(1);
    if (i < 0) return fail(f, error_descriptor_unavailable);
    client_entry(i) = client_entry(index);
    client_entry(i).access = client_data;
    set_result_selector(f, selector_of(i));
    return true;
}

// 000Bh and 000Ch: the 8 bytes of the descriptor BX, to or from ES:EDI.
bool copy_descriptor(client_frame& f, int index, bool to_client) {
    if (index < 0 || !in_use[index]) return fail(f, error_invalid_selector);
    auto* buffer = static_cast<descriptor*>(client_bytes(word(f.es), f.edi, sizeof(descriptor)));
    if (buffer == nullptr) return fail(f, error_invalid_value);
    if (to_client) {
        *buffer = client_entry(index);
        return true;
    }
    descriptor d = *buffer;
    if (!rights_acceptable(d.access)) return fail(f, error_invalid_value);
    d.flags_limit_high &= byte(extended_rights | 0x0F);
    client_entry(index) = d;
    return true;
}

} // namespace

void descriptors_reset() {
    for (int i = 0; i < CLIENT_DESCRIPTORS; ++i) {
        in_use[i] = false;
        segment_selectors[i] = 0;
        client_entry(i) = {};
    }
}

// The task state segment names the stack the processor switches to on every entry from level
// 3: HOST_DATA32 and, set again by each call into the client, the host's stack pointer. Its
// I/O map offset lies past its limit: there is no I/O permission map, and IOPL 3 decides.
void host_descriptors_make(dword interrupt_stack_linear) {
    host_tss = {};
    host_tss.ss0 = HOST_DATA32;
    host_tss.esp0 = host_offset(host_stack_top);
    host_tss.io_map = TSS_BYTES;
    make(entry(HOST_TSS), linear_of(&host_tss), TSS_BYTES - 1, present | available_task_32, false);
    // The host's level-3 code: the default handlers and the way back, which the client runs.
    make(entry(HOST_USER_CODE), host_base(), 0xFFFFFFFF,
         present | client_privilege | segment_kind | code_bit, true);
    // The interrupt stack: expand-down, so that offsets from the guard's end to 4 GiB are the
    // segment and a push into the guard faults; 32-bit, so that ESP is the stack pointer.
    make(entry(HOST_INTERRUPT_STACK), interrupt_stack_linear,
         INTERRUPT_STACK_BLOCK - INTERRUPT_STACK_BYTES - 1,
         present | client_privilege | segment_kind | data_expand_down | data_writable, true);
}

word make_client_selector(dword base, dword limit, bool code) {
    int i = allocate(1);
    if (i < 0) return 0;
    byte access = present | client_privilege | segment_kind |
                  (code ? code_bit | code_readable : data_writable);
    make(client_entry(i), base, limit, access, false);
    return selector_of(i);
}

word make_client_selectors(word count) {
    int first = allocate(count);
    return first < 0 ? 0 : selector_of(first);
}

bool claim_client_selectors(word first, word count) {
    int i = index_of(first);
    if (i < 0 || i + count > CLIENT_DESCRIPTORS) return false;
    for (int k = i; k < i + count; ++k)
        if (in_use[k]) return false;
    take(i, count);
    return true;
}

void set_client_data_selector(word selector, dword base, dword limit) {
    int i = index_of(selector);
    if (i >= 0 && in_use[i]) make(client_entry(i), base, limit, client_data, false);
}

void set_client_selector_base(word selector, dword base) {
    int i = index_of(selector);
    if (i >= 0 && in_use[i]) set_base(client_entry(i), base);
}

void free_client_selectors(word first, word count) {
    for (word k = 0; k < count; ++k) {
        int i = index_of(word(first + k * selector_step));
        if (i < 0) continue;
        in_use[i] = false;
        client_entry(i) = {};
    }
}

bool client_selector_in_use(word selector) {
    int i = index_of(selector);
    return i >= 0 && in_use[i];
}

bool client_code_selector(word selector) {
    return client_selector_in_use(selector) && (entry(word(selector & ~3)).access & code_bit);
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

// The 386's rule: an expand-up segment holds offsets 0 to its limit; an expand-down data
// segment those above its limit, up to FFFFh, or FFFFFFFFh with D/B set. Present, and the
// client's own (or the host's interrupt stack, which the client's handlers run on).
void* client_bytes(word selector, dword offset, dword bytes) {
    word s = word(selector & ~3);
    if (!client_selector_in_use(s) && s != (HOST_INTERRUPT_STACK & ~3)) return nullptr;
    const descriptor& d = entry(s);
    if (!(d.access & present) || bytes == 0) return nullptr;
    dword last = offset + (bytes - 1);
    if (last < offset) return nullptr;
    dword limit = limit_of(d);
    bool expand_down = !(d.access & code_bit) && (d.access & data_expand_down);
    if (expand_down) {
        dword upper = (d.flags_limit_high & default_32_bit) ? 0xFFFFFFFF : 0xFFFF;
        if (offset <= limit || last > upper) return nullptr;
    } else if (last > limit) {
        return nullptr;
    }
    return at_linear<void>(base_of(d) + offset);
}

bool client_push(word ss, dword esp, dword bytes, dword& new_esp) {
    new_esp = selector_is_32_bit(ss) ? esp - bytes : (esp & 0xFFFF0000u) | word(esp - bytes);
    dword offset = selector_is_32_bit(ss) ? new_esp : new_esp & 0xFFFF;
    return client_bytes(ss, offset, bytes) != nullptr;
}

// The descriptor a selector of the GDT names; null for the null selector, one past the table
// or in a local descriptor table (there is none).
const descriptor* named(word selector) {
    if ((selector & ~3) == 0 || (selector & 4) || (selector >> 3) >= GDT_ENTRIES) return nullptr;
    return &entry(word(selector & ~3));
}

byte dpl(const descriptor& d) { return byte((d.access & privilege_bits) >> 5); }

bool data_register_loadable(word selector) {
    if ((selector & ~3) == 0) return true;
    const descriptor* d = named(selector);
    if (d == nullptr || !(d->access & segment_kind) || !(d->access & present)) return false;
    bool readable = !(d->access & code_bit) || (d->access & code_readable);
    return readable && (selector & 3) <= dpl(*d);
}

// The 386's checks of CS and SS on an IRET to level 3, in its order: the processor's fault and
// error code if one fails.
byte return_fault(word cs, word ss, word& error_code) {
    const descriptor* c = named(cs);
    error_code = word(cs & ~3);
    if (c == nullptr || !(c->access & segment_kind) || !(c->access & code_bit) ||
        dpl(*c) != CLIENT_PRIVILEGE)
        return general_protection_fault;
    if (!(c->access & present)) return segment_not_present;
    const descriptor* s = named(ss);
    error_code = word(ss & ~3);
    if (s == nullptr || !(s->access & segment_kind) || (s->access & code_bit) ||
        !(s->access & data_writable) || dpl(*s) != CLIENT_PRIVILEGE)
        return general_protection_fault;
    if (!(s->access & present)) return stack_fault;
    return 0;
}

bool descriptor_service(client_frame& f) {
    word function = word(f.eax);
    word selector = word(f.ebx);
    int index = index_of(selector);
    bool mine = index >= 0 && in_use[index];
    dword value = dword(word(f.ecx)) << 16 | word(f.edx);
    switch (function) {
    case 0x0000: { // allocate CX descriptors
        int first = allocate(word(f.ecx));
        if (first < 0) return fail(f, error_descriptor_unavailable);
        set_result_selector(f, selector_of(first));
        return true;
    }
    case 0x0001: // free the descriptor BX: never the client's CS or SS, nor one of 0002h's
        if (!mine) return fail(f, error_invalid_selector);
        if (segment_selectors[index] != 0 || index == index_of(word(f.cs)) ||
            index == index_of(word(f.ss)))
            return fail(f, error_invalid_selector);
        in_use[index] = false;
        client_entry(index) = {};
        return true;
    case 0x0002: return segment_to_descriptor(f);
    case 0x0003: set_result_selector(f, selector_step); return true;
    case 0x0004: // lock and unlock a selector: nothing moves, nothing to do
    case 0x0005: return true;
    case 0x0006: { // the base of BX into CX:DX
        dword base = 0;
        if (!selector_base(selector, base)) return fail(f, error_invalid_selector);
        f.ecx = (f.ecx & 0xFFFF0000u) | (base >> 16);
        f.edx = (f.edx & 0xFFFF0000u) | (base & 0xFFFF);
        return true;
    }
    case 0x0007:
        if (!mine) return fail(f, error_invalid_selector);
        set_base(client_entry(index), value);
        return true;
    case 0x0008:
        if (!mine) return fail(f, error_invalid_selector);
        if (!set_limit(client_entry(index), value)) return fail(f, error_invalid_value);
        return true;
    case 0x0009: { // CL the access rights, CH the 386's extended ones
        byte access = byte(f.ecx), extended = byte(f.ecx >> 8);
        if (!mine) return fail(f, error_invalid_selector);
        if (!rights_acceptable(access)) return fail(f, error_invalid_value);
        descriptor& d = client_entry(index);
        d.access = access;
        d.flags_limit_high = byte((d.flags_limit_high & 0x0F) | (extended & extended_rights));
        return true;
    }
    case 0x000A: return alias(f, index);
    case 0x000B: return copy_descriptor(f, index, true);
    case 0x000C: return copy_descriptor(f, index, false);
    default: return false;
    }
}
