// The ports of the frame-writing test build: the real PC's IN and OUT, with the emulated PC's
// headless capture and key script added at the program's own reads of the input status port.
//
// Retrace N is the N-th of the program's reads of port 3DAh that sees bit 3 set after one that
// saw it clear (the first read counts as following a set bit, since the emulated PC's clock
// starts just after a retrace). At that read, before it returns: frame N (the 64000 bytes at
// A000:0000 and the 768 DAC bytes, read through 3C7h/3C9h) is written to NNNNNN.RAW in the
// current folder, then the key bytes due at N are delivered one at a time, each only after the
// program's handler for the one before has returned.
//
// KEYS.TXT in the current folder holds the bytes: lines "N xx" (retrace number in decimal, byte
// in hex), as the emulated PC's key log writes them, in order of N. The command tail chooses how
// a byte is delivered:
//   KBC  through the keyboard controller: command D2h to port 64h, the byte to port 60h; the
//        controller raises IRQ 1 and the byte reaches the program's handler and the BIOS behind
//        it as a key press would.
//   INT  as INT 9 with the byte standing in for port 60h while the handler runs, for an
//        emulator whose controller has no D2h command. The BIOS's handler behind the program's
//        still reads the real port.
// Anything going wrong ends the program with a one-line message and exit code 121.
#include "gfx32/vgahw.h"
#include "realpc/io.h"
#include "key_file.h"
#include "platform/cpu.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/runtime16.h"

namespace {

constexpr word keyboard_data_port = 0x60;
constexpr word keyboard_command_port = 0x64;
constexpr byte input_buffer_full = 0x02;
constexpr byte write_output_buffer = 0xD2;
constexpr dword spin_limit = 0x400000;
constexpr word failure_exit = 121;

constexpr int max_events = 2048;
constexpr word text_limit = 16384;

bool started = false;
bool through_controller = false;
bool standing_in = false; // INT delivery under way: port 60h reads give `stand_in`
byte stand_in = 0;
bool last_retrace_bit = true;
word frame = 0;

key_event events[max_events];
int event_count = 0;
int next_event = 0;
char text[text_limit];
byte dac[palette_bytes];

[[noreturn]] void fail(const char* what) {
    word n = 0;
    while (what[n]) ++n;
    write_stdout("frame test: ", 12);
    write_stdout(what, n);
    write_stdout("\r\n", 2);
    halt(failure_exit);
}

// The command tail at PSP:0080h: a length byte, then the characters.
void read_delivery_way() {
    word psp = code_segment();
    byte length = peek_byte(psp, 0x80);
    auto tail_at = [&](byte k) { return char(peek_byte(psp, word(0x81 + k))); };
    byte i = 0;
    while (i < length && key_file_space(tail_at(i))) ++i;
    auto word_is = [&](const char* w) {
        byte k = 0;
        for (; w[k]; ++k)
            if (i + k >= length || (tail_at(byte(i + k)) & 0xDF) != w[k]) return false;
        return i + k == length || key_file_space(tail_at(byte(i + k)));
    };
    if (word_is("KBC")) through_controller = true;
    else if (!word_is("INT")) fail("say KBC or INT after the program's name");
}

void read_key_file() {
    regs r{};
    r.dx = offset_of("KEYS.TXT");
    if (!dos_call(0x3D, r)) fail("cannot open KEYS.TXT");
    word handle = r.ax;
    r = {};
    r.bx = handle;
    r.cx = text_limit;
    r.dx = offset_of(text);
    if (!dos_call(0x3F, r)) fail("cannot read KEYS.TXT");
    word length = r.ax;
    if (length == text_limit) fail("KEYS.TXT is too long");
    r = {};
    r.bx = handle;
    dos_call(0x3E, r);

    if (const char* wrong = parse_key_events(text, 0, length, events, max_events, event_count))
        fail(wrong);
}

void start() {
    started = true;
    read_delivery_way();
    read_key_file();
}

void write_block(word handle, word segment, word offset, word count) {
    regs r{};
    r.bx = handle;
    r.cx = count;
    r.ds = segment;
    r.dx = offset;
    if (!dos_call(0x40, r) || r.ax != count) fail("cannot write a frame file");
}

void write_frame(word n) {
    char name[] = "000000.RAW";
    for (int i = 5; i >= 0; --i, n = word(n / 10)) name[i] = char('0' + n % 10);
    regs r{};
    r.cx = 0; // normal attribute
    r.dx = offset_of(name);
    if (!dos_call(0x3C, r)) fail("cannot create a frame file");
    word handle = r.ax;
    write_block(handle, frame_buffer_segment, 0, screen_bytes);
    raw_out(dac_read_index_port, 0);
    for (int i = 0; i < palette_bytes; ++i) dac[i] = raw_in(dac_data_port);
    write_block(handle, code_segment(), offset_of(dac), palette_bytes);
    r = {};
    r.bx = handle;
    dos_call(0x3E, r);
}

void wait_for_controller_input() {
    for (dword spin = 0; raw_in(keyboard_command_port) & input_buffer_full; ++spin)
        if (spin == spin_limit) fail("the keyboard controller takes no command");
}

void deliver(byte b) {
    word returns = routine_returns;
    if (through_controller) {
        wait_for_controller_input();
        raw_out(keyboard_command_port, write_output_buffer);
        wait_for_controller_input();
        raw_out(keyboard_data_port, b);
        for (dword spin = 0; routine_returns == returns; ++spin)
            if (spin == spin_limit) fail("a key byte raised no interrupt the program handled");
    } else {
        stand_in = b;
        standing_in = true;
        regs r{};
        r.ds = r.es = code_segment();
        raise_interrupt(9, r);
        standing_in = false;
        if (routine_returns == returns) fail("INT 9 reached no handler of the program");
    }
}

void retrace_begins(word n) {
    write_frame(n);
    while (next_event < event_count && events[next_event].frame <= n)
        deliver(events[next_event++].value);
}

} // namespace

byte port_in(word port) {
    if (!started) start();
    if (port == keyboard_data_port && standing_in) return stand_in;
    byte value = raw_in(port);
    if (port == input_status_port) {
        bool bit = value & vertical_retrace_bit;
        if (bit && !last_retrace_bit) {
            if (frame == 65535) fail("too many frames");
            retrace_begins(++frame);
        }
        last_retrace_bit = bit;
    }
    return value;
}

void port_out(word port, byte value) {
    if (!started) start();
    raw_out(port, value);
}
