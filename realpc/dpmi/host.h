// The DPMI host's parts, as they reach one another. The host keeps one client at a time.
//
// Host pointers are offsets in the host's segment, whose data selector reaches all of memory:
// linear address L is the host pointer L - host_base(), wrapping.
#pragma once
#include "platform/dpmi.h"
#include "platform/types.h"
#include "realpc/dpmi/layout.h"

// --- Shared with the assembly -----------------------------------------------------------------

// The one frame of every entry into the host (stubs.S): what the stubs and the processor leave
// on the host's stack. ESP and SS are there when the entry came from level 3 (the client), not
// when it came from the host itself.
struct client_frame {
    dword gs, fs, es, ds;
    dword edi, esi, ebp, esp_at_pushad, ebx, edx, ecx, eax;
    dword id, error_code;
    dword eip, cs, eflags;
    dword esp, ss;
};
static_assert(sizeof(client_frame) == CLIENT_FRAME_BYTES);
constexpr dword carry_bit = 0x0001;
constexpr dword trap_bit = 0x0100;
constexpr dword interrupt_bit = 0x0200;
constexpr dword nested_task_bit = 0x4000;
constexpr dword iopl_3 = 0x3000;
constexpr dword virtual_8086_bit = 0x20000;
inline bool from_client(const client_frame& f) { return (f.cs & 3) == CLIENT_PRIVILEGE; }

struct pm_vector {
    dword offset;
    word selector;
    word zero;
};

struct table_register {
    word limit;
    dword base;
} __attribute__((packed));

struct task_state {
    dword link, esp0, ss0;
    dword unused[22];
    word trap, io_map;
};
static_assert(sizeof(task_state) == TSS_BYTES);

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
extern far_ptr terminate_before;
extern table_register gdt_register, idt_register;
extern task_state host_tss;
extern byte host_stack_bottom[], host_stack_top[];
extern const byte rm_irq_stubs[], callback_stubs[];
extern const byte default_handlers[], ring3_return[], default_exception_handler[];
extern const byte host_return_to_client[], host_return_end[];
extern const byte rm_dos_hook[], rm_end_interrupt_hook[], rm_keep_interrupt_hook[];
extern const byte rm_client_terminated[];
extern const dword idt_stub_table[256];

void host_real_mode_call();
void host_upcall(client_frame& state);
[[noreturn]] void host_upcall_resume();
[[noreturn]] void host_exit_to_dos(byte code);
[[noreturn]] void host_end_client(byte code);

// Called from the assembly.
bool host_client_start();
void host_entry(client_frame& f);
void host_callback(dword slot);
void host_real_mode_irq(dword vector);
[[noreturn]] void host_end_from_real_mode(dword request);
void host_client_terminated();
[[noreturn]] void finish_client(byte exit_code);
}

// The offset of a routine or table of the host's, as its selectors and real mode see it.
inline dword host_offset(const void* p) { return dword(reinterpret_cast<std::uintptr_t>(p)); }

// --- Memory -------------------------------------------------------------------------------------

dword host_base();
template <typename T> T* at_linear(dword linear) {
    return reinterpret_cast<T*>(linear - host_base());
}
dword linear_of(const void* host_pointer);

// --- Descriptors (descriptors.cpp) ----------------------------------------------------------

void descriptors_reset(); // the client's descriptors, all free
// The host's level-3 descriptors, its task state segment, and the interrupt stack at `linear`.
void host_descriptors_make(dword interrupt_stack_linear);
// A descriptor of the client's: 16-bit code or data, or 32-bit code or data with a 4 GiB limit.
word make_client_selector(dword base, dword limit, bool code);
word make_client_selectors(word count);              // a run of data descriptors; 0 if none is free
bool claim_client_selectors(word first, word count); // those, if all are free
void set_client_data_selector(word selector, dword base, dword limit); // 16-bit data
void set_client_selector_base(word selector, dword base);
void free_client_selectors(word first, word count);
bool client_selector_in_use(word selector);
bool client_code_selector(word selector);       // a code segment of the client's
bool selector_base(word selector, dword& base); // any selector the host knows
bool selector_is_32_bit(word selector);
// Whether `bytes` bytes from `offset` lie within the client's segment `selector`, by its limit
// as the 386 applies it (expand-down data segments too); null if not, else the host pointer.
void* client_bytes(word selector, dword offset, dword bytes);
// The stack pointer after pushing `bytes` on the client's stack segment `ss` at `esp` (SP only
// for a 16-bit stack); false if the push leaves the segment, as the processor's would fault.
bool client_push(word ss, dword esp, dword bytes, dword& new_esp);
// Whether a data segment register may hold the selector (the processor's rules at level 0).
bool data_register_loadable(word selector);
// 0 if an IRET to level 3 with this CS and SS passes the processor's checks; else the fault it
// raises (0Bh, 0Ch or 0Dh) and its error code.
byte return_fault(word cs, word ss, word& error_code);
bool descriptor_service(client_frame& f); // 0000h-000Ch; false: not one of these

// --- Interrupts (interrupts.cpp) --------------------------------------------------------------

void interrupts_reset();   // the IDT, the default vectors, the real-mode hooks, the PIC's masks
void interrupts_restore(); // the vector table and the PIC as they were before the client
bool interrupt_service(client_frame& f); // 0200h-0205h, 0900h-0902h
// Interrupt n taken from the client or the host: to the client's handler, or the default's work.
void interrupt(client_frame& f, byte n, bool hardware);
void idt_interrupt(client_frame& f, byte n); // from the IDT's stub of n
// The default handler's work for interrupt n: reflection to real mode, the client's ending.
void default_handler(client_frame& f, byte n, bool hardware);
void default_reached(client_frame& f, byte n); // the client's handler went on to the default's stub
void end_interrupts_in_service();

// --- Exceptions (exceptions.cpp) ------------------------------------------------------------

void exception(client_frame& f, byte n);
// The client's CS and SS as a return to it would find them: ends the client with the fault
// the processor would raise there, named at the client's address.
void check_return(const client_frame& f);
void default_exception_reached(client_frame& f);
bool exception_service(client_frame& f); // 0202h, 0203h
void exceptions_reset();
extern pm_address resuming; // where the host's return to the client goes, for its faults

// --- Calls into the client (upcalls.cpp) ------------------------------------------------------

// Runs the client's code at `procedure` at level 3 on the interrupt stack, with `frame_bytes`
// of `frame` pushed for it to return through (its last dwords the return to ring3_return) and
// the registers of `state`, until it returns there; `state` then holds its registers, and
// `frame` what lies on the stack where it was pushed. The client ends if it overflowed the stack.
void call_client(pm_address procedure, client_frame& state, dword* frame, dword frame_bytes);
// The same for a routine that returns with IRET (an interrupt handler, a real-mode callback's
// procedure), with interrupts off in the flags it returns to.
void call_client_iret(pm_address procedure, client_frame& state);
bool upcall_returned(client_frame& f); // an entry through ring3_return; false: none under way
void upcalls_reset();
void upcalls_set_stack(dword linear); // the interrupt stack's block, its guard filled
bool on_interrupt_stack(const client_frame& f);
// Entries from level 3 that come from code on the interrupt stack keep what it uses from the
// host's calls of the client meanwhile: `saved` to give back to interrupt_stack_left.
void interrupt_stack_entered(const client_frame& f, dword& saved);
void interrupt_stack_left(dword saved);
[[noreturn]] void interrupt_stack_overflowed(pm_address at);

// --- Real mode (real_mode.cpp) ----------------------------------------------------------------

// Runs the real-mode code at `target` with the registers in `r` (on the host's stack unless r's
// SS:SP say otherwise) and leaves its registers and flags in `r`.
void real_mode_call(dpmi_real_mode_call& r, far_ptr target, byte kind, word copy = 0,
                    const word* words = nullptr);
void real_mode_interrupt(dpmi_real_mode_call& r, byte n);
bool real_mode_service(client_frame& f); // 0300h-0304h
void real_mode_reset();
// Real-mode DOS and XMS calls of the host's own.
bool host_dos_call(dpmi_real_mode_call& r); // INT 21h; false with the carry set
word host_xms_call(dpmi_real_mode_call& r); // the driver's far entry; AX it returns

// --- Memory services (memory.cpp) ---------------------------------------------------------------

// The client's blocks all free, and the interrupt stack's block from the XMS driver; false if
// there is none.
bool memory_reset(dword& interrupt_stack_linear);
void memory_release_all(bool dos_memory_too);
bool memory_service(client_frame& f); // 0100h-0102h, 0500h-0503h, 0600h-0604h, 0702h-0800h

// --- Ending the client (client.cpp) -----------------------------------------------------------

// DPMI 1.0's error codes, which the host returns in AX with the carry set.
constexpr word error_unsupported = 0x8001;
constexpr word error_descriptor_unavailable = 0x8011;
constexpr word error_physical_memory = 0x8013;
constexpr word error_callback_unavailable = 0x8015;
constexpr word error_handle_unavailable = 0x8016;
constexpr word error_invalid_value = 0x8021;
constexpr word error_invalid_selector = 0x8022;
constexpr word error_invalid_handle = 0x8023;
constexpr word error_invalid_callback = 0x8024;
bool fail(client_frame& f, word error = 0); // the carry set, and the error in AX if given

// Ends the client from anywhere in the host with the exit code, after `line` (if any) on
// standard error in text mode.
[[noreturn]] void end_client(byte exit_code, const char* line = nullptr);
// INT 21h 31h and INT 27h, in either mode: the client's memory cannot stay behind the host.
[[noreturn]] void refuse_to_stay_resident();
// Text at `at`, zero-ended; the end returned.
char* append_text(char* at, const char* text);
char* append_hex(char* at, dword value, int digits);
// "TEXT, at CCCC:OOOOOOOO" for an address of the client's.
void line_with_address(char* out, const char* text, word selector, dword offset);
