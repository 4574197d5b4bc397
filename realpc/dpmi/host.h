// The DPMI host's parts, as they reach one another. The host keeps one client at a time.
//
// Host pointers are offsets in the host's segment, whose data selector reaches all of memory:
// linear address L is the host pointer L - host_base(), wrapping.
#pragma once
#include "platform/dpmi.h"
#include "platform/types.h"
#include "realpc/dpmi/layout.h"

// --- Shared with the assembly -----------------------------------------------------------------

// What the stubs leave on the stack of an entry into the host (stubs.S).
struct client_frame {
    dword gs, fs, es, ds;
    dword edi, esi, ebp, esp_at_pushad, ebx, edx, ecx, eax;
    dword id, error_code;
    dword eip, cs, eflags;
};
constexpr dword carry_bit = 0x0001;
constexpr dword interrupt_bit = 0x0200;

struct pm_vector {
    dword offset;
    word selector;
    word zero;
};

struct table_register {
    word limit;
    dword base;
} __attribute__((packed));

extern "C" {
extern pm_vector pm_vectors[256];
extern far_ptr rm_previous[256];
extern dpmi_real_mode_call rm_regs;
extern dpmi_real_mode_call caller_regs;
extern far_ptr rm_target;
extern byte rm_kind;
extern byte rm_depth; // calls into real mode under way, one inside the other
extern word rm_copy_count;
extern word rm_copy_words[RM_COPY_WORDS];
extern dword host_sp;
extern far_ptr xms_entry;
extern word host_segment;
extern word client_psp;
extern byte client_active;
extern word clients_served; // since the host was installed
extern word client_cs_selector, client_ds_selector, client_ss_selector, client_psp_selector;
extern table_register gdt_register, idt_register;
extern byte host_stack_bottom[], host_stack_top[];
extern const byte rm_irq_stubs[], callback_stubs[], default_handlers[];
extern const dword idt_stub_table[256];

void host_real_mode_call();
void host_call_client_procedure(pm_address procedure, word ds, dword esi, word es, dword edi);
[[noreturn]] void host_exit_to_dos(byte code);

// Called from the assembly.
void host_client_start();
void host_entry(dword esp, dword ss);
void host_callback(dword slot);
}

// --- Memory -------------------------------------------------------------------------------------

dword host_base();
template <typename T> T* at_linear(dword linear) {
    return reinterpret_cast<T*>(linear - host_base());
}
dword linear_of(const void* host_pointer);

// --- Descriptors (descriptors.cpp) ----------------------------------------------------------

void descriptors_reset(); // the client's descriptors, all free
// A descriptor of the client's: 16-bit code or data, or 32-bit code or data with a 4 GiB limit.
word make_client_selector(dword base, dword limit, bool code);
void set_client_selector_base(word selector, dword base);
void free_client_selectors(word first, word count);
bool client_selector_in_use(word selector);
bool selector_base(word selector, dword& base); // any selector the host knows
bool selector_is_32_bit(word selector);
bool descriptor_service(client_frame& f); // 0000h-0009h; false: not one of these

// --- Interrupts (interrupts.cpp) --------------------------------------------------------------

void interrupts_reset();                 // the IDT, the default vectors, the real-mode hooks
void interrupts_restore();               // the real-mode vectors as they were before the client
bool interrupt_service(client_frame& f); // 0200h-0205h, 0900h-0902h
void default_handler(client_frame& f, byte vector);
[[noreturn]] void exception_ends_client(const client_frame& f, byte exception);

// --- Real mode (real_mode.cpp) ----------------------------------------------------------------

// Runs the real-mode code at `target` with the registers in `r` (on the host's stack unless r's
// SS:SP say otherwise) and leaves its registers and flags in `r`.
void real_mode_call(dpmi_real_mode_call& r, far_ptr target, byte kind, word copy = 0,
                    const word* words = nullptr);
void real_mode_interrupt(dpmi_real_mode_call& r, byte n);
bool real_mode_service(client_frame& f, dword frame_linear); // 0300h-0304h
void real_mode_reset();
// Real-mode DOS and XMS calls of the host's own.
bool host_dos_call(dpmi_real_mode_call& r); // INT 21h; false with the carry set
word host_xms_call(dpmi_real_mode_call& r); // the driver's far entry; AX it returns

// --- Memory services (memory.cpp) ---------------------------------------------------------------

void memory_reset();
void memory_release_all();
bool memory_service(client_frame& f); // 0100h, 0101h, 0500h-0502h, 0600h, 0601h

// --- Ending the client (client.cpp) -----------------------------------------------------------

[[noreturn]] void end_client(byte exit_code);
void write_host_line(const char* text); // standard error, from the host
