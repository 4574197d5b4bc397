// The DPMI host. The 32-bit program's code and data selectors share one base B, chosen so that
// its flat data space is the host's address space and linear address L is pc_memory + L.
#include "pc/dpmi/dpmi_host.h"
#include "pc/hw/code_registry.h"
#include "pc/hw/cpu.h"
#include "pc/hw/address_space.h"
#include "pc/watch.h"

namespace {

// A fresh client's selectors reach what the host gave it at start, not all of memory.
constexpr std::uintptr_t initial_limit = 0x003FFFFF;
constexpr word callback_segment = 0xC800;

pm_address pm_vectors[256];
bool refuse_limits = false;
std::uintptr_t code_limit = initial_limit;
std::uintptr_t data_limit = initial_limit;
word next_callback_offset = 0;
bool tracing_services = false;
std::vector<word> service_trace;

// Every service is an interrupt point on the way in and on the way out, where the virtual
// interrupt state may have changed. Its observers hear of it inside those points, on the way in
// and on the way out (watch.h says what the event's values are for each function).
struct service_call {
    explicit service_call(word function, std::uint64_t a = 0, std::uint64_t b = 0,
                          std::uint64_t c = 0)
        : event{function, true, a, b, c} {
        if (tracing_services) service_trace.push_back(function);
        interrupt_point();
        watched_dpmi_enter(event);
    }
    ~service_call() {
        watched_dpmi_service(event);
        interrupt_point();
    }
    bool result(bool ok) {
        event.ok = ok;
        return ok;
    }
    dpmi_event event;
};

bool is_program_selector(word selector) {
    return selector == program_code_selector() || selector == program_data_selector();
}

std::uintptr_t data_space_base() {
    return std::uintptr_t(0) - reinterpret_cast<std::uintptr_t>(pc_memory);
}

regs to_regs(const dpmi_real_mode_call& c) {
    return {word(c.eax), word(c.ebx), word(c.ecx), word(c.edx), word(c.esi),
            word(c.edi), word(c.ebp), c.ds,        c.es,        c.flags};
}

void from_regs(const regs& r, dpmi_real_mode_call& c) {
    c.eax = (c.eax & 0xFFFF0000u) | r.ax;
    c.ebx = (c.ebx & 0xFFFF0000u) | r.bx;
    c.ecx = (c.ecx & 0xFFFF0000u) | r.cx;
    c.edx = (c.edx & 0xFFFF0000u) | r.dx;
    c.esi = (c.esi & 0xFFFF0000u) | r.si;
    c.edi = (c.edi & 0xFFFF0000u) | r.di;
    c.ebp = (c.ebp & 0xFFFF0000u) | r.bp;
    c.ds = r.ds;
    c.es = r.es;
    c.flags = r.flags;
}

// The host's default handler for a hardware interrupt hands it to the real-mode vector. The
// handlers are a row of 8-byte stubs in the host's code, one per interrupt, interrupt n's at
// offset 100h + 8n.
constexpr dword default_handlers_offset = 0x100;
constexpr dword default_handler_stride = 8;

void reflect_to_real_mode(dword n) { call_interrupt_routine(get_vector(byte(n))); }

void place_default_handlers() {
    for (int n = 0; n < 256; ++n) {
        dword offset = default_handlers_offset + dword(n) * default_handler_stride;
        pm_vectors[n] = {offset, host_code_selector};
    }
    place_pm_code_table(pm_vectors[0], 256, default_handler_stride, reflect_to_real_mode);
}

} // namespace

bool dpmi_get_segment_base(word selector, std::uintptr_t& base) {
    service_call call(0x0006, selector);
    if (!is_program_selector(selector)) return call.result(false);
    base = data_space_base();
    call.event.b = base;
    return true;
}

bool dpmi_set_segment_limit(word selector, std::uintptr_t limit) {
    service_call call(0x0008, selector, limit);
    if (!is_program_selector(selector) || refuse_limits) return call.result(false);
    (selector == program_code_selector() ? code_limit : data_limit) = limit;
    return true;
}

std::uintptr_t segment_limit(word selector) {
    return selector == program_code_selector() ? code_limit : data_limit;
}

bool dpmi_get_real_mode_vector(byte n, far_ptr& v) {
    service_call call(0x0200, n);
    v = get_vector(n);
    call.event.b = v.segment;
    call.event.c = v.offset;
    return true;
}

bool dpmi_set_real_mode_vector(byte n, far_ptr v) {
    service_call call(0x0201, n, v.segment, v.offset);
    set_vector(n, v);
    return true;
}

bool dpmi_get_pm_vector(byte n, pm_address& v) {
    service_call call(0x0204, n);
    v = pm_vectors[n];
    call.event.b = v.selector;
    call.event.c = v.offset;
    return true;
}

bool dpmi_set_pm_vector(byte n, pm_address v) {
    service_call call(0x0205, n, v.selector, v.offset);
    pm_vectors[n] = v;
    return true;
}

bool dpmi_simulate_real_mode_interrupt(byte n, dpmi_real_mode_call& c) {
    service_call call(0x0300, n, word(c.eax));
    regs r = to_regs(c);
    raise_interrupt(n, r);
    from_regs(r, c);
    return true;
}

// The procedure runs with the interrupt flag of the structure's flags, as its IRET frame says.
bool dpmi_call_real_mode_iret(dpmi_real_mode_call& c, word) {
    service_call call(0x0302, 0, c.cs, c.ip);
    regs r = to_regs(c);
    regs* outer = swap_service_regs(&r);
    bool saved_flag = interrupts_enabled();
    set_interrupt_flag((c.flags & interrupt_enable_flag) != 0);
    call_interrupt_routine({c.ip, c.cs});
    set_interrupt_flag(saved_flag);
    swap_service_regs(outer);
    from_regs(r, c);
    return true;
}

bool dpmi_allocate_real_mode_callback(pm_address procedure, dpmi_real_mode_call*,
                                      far_ptr& callback) {
    service_call call(0x0303);
    callback = {next_callback_offset, callback_segment};
    call.event.b = callback.segment;
    call.event.c = callback.offset;
    next_callback_offset = word(next_callback_offset + 16);
    place_code(callback, [procedure] { call_pm_interrupt_routine(procedure); });
    return true;
}

bool dpmi_free_real_mode_callback(far_ptr callback) {
    service_call call(0x0304, 0, callback.segment, callback.offset);
    if (callback.segment != callback_segment || !code_exists(callback)) return call.result(false);
    remove_code(callback);
    return true;
}

bool dpmi_lock_linear_region(std::uintptr_t linear, std::uintptr_t size) {
    service_call call(0x0600, linear, size);
    return true;
}

namespace {

// 0900h and 0901h: the virtual interrupt state before the call, and the new one set.
byte swap_virtual_interrupts(word function, bool enabled) {
    service_call call(function);
    byte previous = interrupts_enabled() ? 1 : 0;
    call.event.a = previous;
    set_interrupt_flag(enabled);
    return previous;
}

} // namespace

byte dpmi_get_and_disable_virtual_interrupts() { return swap_virtual_interrupts(0x0900, false); }
byte dpmi_get_and_enable_virtual_interrupts() { return swap_virtual_interrupts(0x0901, true); }

void dpmi_deliver_interrupt(byte n) {
    watched_hardware_interrupt(n, {true, pm_vectors[n].selector, pm_vectors[n].offset});
    call_pm_interrupt_routine(pm_vectors[n]);
}

void dpmi_reset(bool refuse_segment_limit) {
    refuse_limits = refuse_segment_limit;
    code_limit = data_limit = initial_limit;
    next_callback_offset = 0;
    tracing_services = false;
    service_trace.clear();
    place_default_handlers();
}

void dpmi_trace_start() {
    service_trace.clear();
    tracing_services = true;
}

std::vector<word> dpmi_trace_stop() {
    tracing_services = false;
    std::vector<word> recorded;
    recorded.swap(service_trace);
    return recorded;
}
