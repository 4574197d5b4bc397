// The BIOS keyboard: the int 9 handler and the int 16h services.
//
// The handler turns the set-1 bytes at port 60h into the BIOS's shift states and keystrokes.
// A keystroke is a word: scan code in the high byte, the character (US layout) in the low byte;
// keys that type no character give 0 in the low byte, and the grey keys sent with the E0h
// prefix (arrows, Insert, Delete, Home, End, Page Up/Down) give E0h, as an enhanced keyboard's
// BIOS reports them. The type-ahead buffer holds 15 keystrokes: a full buffer drops the new one.
#include "pc/bios/bios_keyboard.h"
#include "pc/hw/code_registry.h"
#include "pc/hw/cpu.h"
#include "pc/hw/keyboard_controller.h"
#include "pc/hw/address_space.h"
#include "pc/hw/io_bus.h"
#include "pc/pc_facts.h"

namespace {

constexpr byte extended_prefix = 0xE0;
constexpr byte e0_flag = 0x02;
constexpr byte right_shift = 0x01, left_shift = 0x02, ctrl = 0x04, alt = 0x08;
constexpr byte scroll_lock = 0x10, num_lock = 0x20, caps_lock = 0x40;

// Characters of scan codes 00h..39h, unshifted and shifted.
constexpr char plain[] = "\0\x1b"
                         "1234567890-=\b\t"
                         "qwertyuiop[]\r\0"
                         "asdfghjkl;'`\0\\"
                         "zxcvbnm,./\0*\0 ";
constexpr char shifted[] = "\0\x1b"
                           "!@#$%^&*()_+\b\t"
                           "QWERTYUIOP{}\r\0"
                           "ASDFGHJKL:\"~\0|"
                           "ZXCVBNM<>?\0*\0 ";
constexpr byte last_character_key = 0x39;

byte flags() { return peek_byte(bios_data_segment, bda_shift_flags); }
void set_flags(byte f) { poke_byte(bios_data_segment, bda_shift_flags, f); }

void store_keystroke(word keystroke) {
    word tail = peek_word(bios_data_segment, bda_buffer_tail);
    word next = word(tail + 2 == bda_buffer_end ? bda_buffer_start : tail + 2);
    if (next == peek_word(bios_data_segment, bda_buffer_head)) return; // full
    poke_word(bios_data_segment, tail, keystroke);
    poke_word(bios_data_segment, bda_buffer_tail, next);
}

bool is_letter(byte scan) { return plain[scan] >= 'a' && plain[scan] <= 'z'; }

// Shift and lock keys change the state; every other make code may type a character.
bool update_shift_state(byte scan, bool released) {
    byte bit = 0, toggle = 0;
    switch (scan) {
    case 0x2A: bit = left_shift; break;
    case 0x36: bit = right_shift; break;
    case 0x1D: bit = ctrl; break;
    case 0x38: bit = alt; break;
    case 0x3A: toggle = caps_lock; break;
    case 0x45: toggle = num_lock; break;
    case 0x46: toggle = scroll_lock; break;
    default: return false;
    }
    if (bit) set_flags(byte(released ? flags() & ~bit : flags() | bit));
    if (toggle) {
        // 0040:0018 keeps which lock keys are held down, at the same bits as their locks, so
        // a held key's repeated make codes toggle the lock only once.
        byte held = peek_byte(bios_data_segment, bda_shift_flags2);
        if (!released && !(held & toggle)) set_flags(flags() ^ toggle);
        poke_byte(bios_data_segment, bda_shift_flags2,
                  byte(released ? held & ~toggle : held | toggle));
    }
    return true;
}

word keystroke_of(byte scan, bool extended) {
    if (extended) return make_word(scan, extended_prefix);
    if (scan > last_character_key) return make_word(scan, 0);
    bool shift = flags() & (left_shift | right_shift);
    if (is_letter(scan) && (flags() & caps_lock)) shift = !shift;
    char c = shift ? shifted[scan] : plain[scan];
    if ((flags() & ctrl) && is_letter(scan)) c = char(plain[scan] - 'a' + 1);
    return make_word(scan, byte(c));
}

// E1h (the Pause prefix), EEh, FAh, FEh, FFh and 00h are prefixes and controller replies, not
// keys; the shift make and break codes that come with E0h are a keyboard's own bookkeeping.
bool is_key_byte(byte b, bool extended) {
    byte scan = b & 0x7F;
    if (b == 0 || b >= 0xE1) return false;
    return !(extended && (scan == 0x2A || scan == 0x36));
}

void keyboard_interrupt_handler() {
    byte b = port_in(keyboard_data_port);
    byte flags3 = peek_byte(bios_data_segment, bda_keyboard_flags3);
    if (b == extended_prefix) {
        poke_byte(bios_data_segment, bda_keyboard_flags3, flags3 | e0_flag);
    } else {
        bool extended = flags3 & e0_flag;
        poke_byte(bios_data_segment, bda_keyboard_flags3, flags3 & ~e0_flag);
        byte scan = b & 0x7F;
        bool released = b & 0x80;
        if (is_key_byte(b, extended) && !update_shift_state(scan, released) && !released)
            store_keystroke(keystroke_of(scan, extended));
    }
    port_out(pic_command_port, pic_end_of_interrupt);
}

// AH = 00h/10h: wait for and take a keystroke; 01h/11h: zero flag clear if one waits, with it
// in AX; 02h: shift flags in AL.
void keyboard_services() {
    regs& r = service_regs();
    switch (high_byte(r.ax)) {
    case 0x00:
    case 0x10:
        wait_for_keystroke();
        r.ax = bios_take_keystroke();
        break;
    case 0x01:
    case 0x11:
        if (bios_keystroke_waiting()) {
            r.ax = peek_word(bios_data_segment, peek_word(bios_data_segment, bda_buffer_head));
            r.flags &= ~zero_flag;
        } else {
            r.flags |= zero_flag;
        }
        break;
    case 0x02: r.ax = make_word(high_byte(r.ax), flags()); break;
    default: break;
    }
}

} // namespace

bool bios_keystroke_waiting() {
    return peek_word(bios_data_segment, bda_buffer_head) !=
           peek_word(bios_data_segment, bda_buffer_tail);
}

word bios_take_keystroke() {
    word head = peek_word(bios_data_segment, bda_buffer_head);
    if (head == peek_word(bios_data_segment, bda_buffer_tail)) return 0;
    word keystroke = peek_word(bios_data_segment, head);
    word next = word(head + 2 == bda_buffer_end ? bda_buffer_start : head + 2);
    poke_word(bios_data_segment, bda_buffer_head, next);
    return keystroke;
}

// The BIOS waits with interrupts enabled and HLT between looks at the buffer, so that time
// goes on and the keyboard's bytes come in through interrupt 9.
void wait_for_keystroke() {
    bool saved_flag = interrupts_enabled();
    set_interrupt_flag(true);
    while (!bios_keystroke_waiting()) {
        halt_until_interrupt();
        interrupt_point();
    }
    set_interrupt_flag(saved_flag);
}

void bios_keyboard_install() {
    poke_word(bios_data_segment, bda_buffer_head, bda_buffer_start);
    poke_word(bios_data_segment, bda_buffer_tail, bda_buffer_start);
    place_code(bios_keyboard_handler, keyboard_interrupt_handler);
    place_code(bios_keyboard_services, keyboard_services);
    set_vector(9, bios_keyboard_handler);
    set_vector(0x16, bios_keyboard_services);
}
