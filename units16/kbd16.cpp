#include "units16/kbd16.h"
#include "platform/code.h"
#include "platform/cpu.h"
#include "platform/memory.h"
#include "platform/ports.h"

byte key_down[128];
byte key_hit[128];
far_ptr old_keyboard_vector;

namespace {

constexpr word keyboard_data_port = 0x60;
constexpr byte break_bit = 0x80;
constexpr byte key_number_bits = 0x7F;

// The low bytes of the type-ahead buffer's head and tail pointers in the BIOS data area.
constexpr word bios_data = 0x0040;
constexpr word buffer_head = 0x001A;
constexpr word buffer_tail = 0x001C;

constexpr byte dos_interrupt = 0x21;
constexpr byte dos_set_vector = 0x25;
constexpr byte dos_get_vector = 0x35;
constexpr byte keyboard_interrupt = 9;

bool installed = false;

void set_keyboard_vector(far_ptr handler) {
    regs r{};
    r.ax = make_word(dos_set_vector, keyboard_interrupt);
    r.ds = handler.segment;
    r.dx = handler.offset;
    raise_interrupt(dos_interrupt, r);
}

far_ptr get_keyboard_vector() {
    regs r{};
    r.ax = make_word(dos_get_vector, keyboard_interrupt);
    raise_interrupt(dos_interrupt, r);
    return {r.bx, r.es};
}

// The characters each key types, upper case, indexed by its make code.
// clang-format off
constexpr const char* key_characters[] = {
    "",   "",   "1!", "2@", "3#", "4$", "5%", "6^", "7&", "8*", "9(", "0)", "-_", "=+", "",   "",
    "Q",  "W",  "E",  "R",  "T",  "Y",  "U",  "I",  "O",  "P",  "[{", "]}", "",   "",   "A",  "S",
    "D",  "F",  "G",  "H",  "J",  "K",  "L",  ";:", "'\"", "`~", "",  "\\|", "Z", "X",  "C",  "V",
    "B",  "N",  "M",  ",<", ".>", "/?", "",   "",   "",   " ",
};
// clang-format on
constexpr byte key_count = sizeof key_characters / sizeof key_characters[0];

} // namespace

void install_keyboard() {
    if (installed) return;
    for (int k = 0; k < 128; ++k) {
        key_down[k] = 0;
        key_hit[k] = 0;
    }
    old_keyboard_vector = get_keyboard_vector();
    set_keyboard_vector(code_address(keyboard_isr));
    installed = true;
    enable_interrupts();
}

void remove_keyboard() {
    if (!installed) return;
    set_keyboard_vector(old_keyboard_vector);
    installed = false;
    enable_interrupts();
}

// Registers need no saving here: the handler works on the unit's globals and the machine's
// memory and ports only. Port 60h keeps its byte until the next one, so reading it again for
// the arrays and in the previous handler is safe.
void keyboard_isr() {
    byte b = port_in(keyboard_data_port);
    key_down[b & key_number_bits] = b < break_bit ? 1 : 0;
    if (b < break_bit) key_hit[b] = 1;
    call_old_keyboard(old_keyboard_vector);
    // Head := tail, low bytes only: the standard buffer lies at 0040:001E-003D, so the high bytes
    // are both 00h.
    poke_byte(bios_data, buffer_head, peek_byte(bios_data, buffer_tail));
    enable_interrupts();
}

void call_old_keyboard(far_ptr vector) { call_interrupt_routine(vector); }

byte scan_code_of(byte ch) {
    if (ch >= 'a' && ch <= 'z') ch = byte(ch - 'a' + 'A');
    for (byte code = 0; code < key_count; ++code)
        for (const char* c = key_characters[code]; *c; ++c)
            if (byte(*c) == ch) return code;
    return 0;
}
