// The 32-bit keyboard driver. It reaches the machine only through port 60h, the DPMI host and
// the extender's chained hook; DOS is reached through the host's simulated real-mode interrupt.
#include "kbd32/velmorkb.h"
#include "platform/dpmi.h"
#include "platform/extender.h"
#include "platform/ports.h"
#include <cstring>

keyarray keyb;
keyarray oldkeyb;
byte keyspressed[20];
byte numkeyspressed;
byte keyevent;
byte kb_installed;

namespace {

constexpr byte keyboard_interrupt = 9;
constexpr word keyboard_data_port = 0x60;
constexpr byte break_bit = 0x80;
constexpr byte queue_length = sizeof keyspressed;

constexpr byte dos_interrupt = 0x21;
constexpr byte dos_input_status = 0x0B; // AL = FFh while a keystroke waits
constexpr byte dos_input_no_echo = 0x07;
constexpr byte dos_keystroke_waiting = 0xFF;

// The published real-mode call structure, in the 52-byte block the driver reserves for it.
struct real_mode_call_block {
    dpmi_real_mode_call call;
    byte spare[2];
};
static_assert(sizeof(real_mode_call_block) == 52);

vector_record old_pm_kb_vector;
vector_record new_pm_kb_vector;
vector_record old_rm_kb_vector;
real_mode_call_block _kb_r;
// The driver's own record of the hook; kb_installed is the caller's copy of it.
bool installed;

// Calls DOS function `function` (AH) and returns AL.
byte dos_console(byte function) {
    dpmi_real_mode_call r{};
    r.eax = dword(function) << 8;
    dpmi_simulate_real_mode_interrupt(dos_interrupt, r);
    return byte(r.eax);
}

// DOS 07h hands an extended key over as 0 and then its scan code; 0Bh keeps saying a
// keystroke waits until both are taken, so the loop takes both.
void empty_type_ahead_buffer() {
    while (dos_console(dos_input_status) == dos_keystroke_waiting) dos_console(dos_input_no_echo);
}

} // namespace

// Virtual interrupts stay disabled to the return, and the DOS calls come before the port is read
// (velmorkb.h says why).
void pm_kb_handler() {
    dpmi_get_and_disable_virtual_interrupts();
    empty_type_ahead_buffer();
    byte b = port_in(keyboard_data_port);
    // The snapshot still holds the state from the previous interrupt (or from keystate).
    if (b < break_bit && numkeyspressed < queue_length && oldkeyb[b] == 0)
        keyspressed[numkeyspressed++] = b;
    std::memcpy(oldkeyb, keyb, sizeof keyb);
    if (b >= break_bit) keyb[b - break_bit] = 0;
    else keyb[b] = 1;
    if (b < break_bit) keyevent = 1;
    // A zero ss:sp asks the host for a real-mode stack; zero flags keep interrupts off in the
    // previous handler, as they are in any interrupt routine.
    std::memset(&_kb_r, 0, sizeof _kb_r);
    _kb_r.call.cs = old_rm_kb_vector.rm_segment;
    _kb_r.call.ip = old_rm_kb_vector.rm_offset;
    _kb_r.call.ss = 0;
    _kb_r.call.sp = 0;
    dpmi_call_real_mode_iret(_kb_r.call, 0);
}

byte keystate(byte k) {
    if (k >= sizeof keyb) return 0;
    byte ok = oldkeyb[k];
    oldkeyb[k] = keyb[k];
    if (ok == 0) return keyb[k] != 0 ? 1 : 0;
    return keyb[k] == 1 ? 2 : 3;
}

byte keypress() {
    byte event = keyevent;
    keyevent = 0;
    return event;
}

void kb_clearbuf() { numkeyspressed = 0; }

void kb_init() {
    if (installed) return;
    new_pm_kb_vector.pm_selector = program_code_selector();
    new_pm_kb_vector.pm_offset = pm_code_offset(pm_kb_handler);
    keyevent = 0;
    std::memset(keyb, 0, sizeof keyb);
    std::memset(oldkeyb, 0, sizeof oldkeyb);
    dpmi_get_and_disable_virtual_interrupts();
    pm_address previous{};
    dpmi_get_pm_vector(keyboard_interrupt, previous);
    old_pm_kb_vector.pm_offset = previous.offset;
    old_pm_kb_vector.pm_selector = previous.selector;
    if (extender_chain_pm_interrupt(keyboard_interrupt, new_pm_kb_vector) != 0) {
        // The extender has left the vector as it was: nothing to undo but the disable.
        kb_installed = 0;
        dpmi_get_and_enable_virtual_interrupts();
        return;
    }
    far_ptr real_mode{};
    dpmi_get_real_mode_vector(keyboard_interrupt, real_mode);
    old_rm_kb_vector.rm_offset = real_mode.offset;
    old_rm_kb_vector.rm_segment = real_mode.segment;
    installed = true;
    kb_installed = 1;
    dpmi_get_and_enable_virtual_interrupts();
}

void kb_exit() {
    if (!installed) return;
    dpmi_get_and_disable_virtual_interrupts();
    dpmi_set_pm_vector(keyboard_interrupt,
                       {old_pm_kb_vector.pm_offset, old_pm_kb_vector.pm_selector});
    installed = false;
    kb_installed = 0;
    dpmi_get_and_enable_virtual_interrupts();
}
