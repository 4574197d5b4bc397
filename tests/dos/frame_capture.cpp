// The real-mode test builds' side of the frame-writing ports (capture.h, capture_ports.cpp): the
// real PC's IN and OUT, and at retrace N, before the program's read returns, frame N (the 64000
// bytes at A000:0000 and the 768 DAC bytes, read through 3C7h/3C9h) written to NNNNNN.RAW in the
// current folder, then the key bytes due at N delivered one at a time, each only after the
// program's handler for the one before has returned.
//
// KEYS.TXT in the current folder holds the bytes. The command tail chooses how a byte is
// delivered:
//   KBC  through the keyboard controller: command D2h to port 64h, the byte to port 60h; the
//        controller raises IRQ 1 and the byte reaches the program's handler and the BIOS behind
//        it as a key press would.
//   INT  as INT 9 with the byte standing in for port 60h while the handler runs, for an
//        emulator whose controller has no D2h command. The BIOS's handler behind the program's
//        still reads the real port.
//   LOG  not at all: the keys come from the emulator's keyboard, at retraces, and KEYLOG.TXT
//        records them (capture.h); there is no KEYS.TXT.
// Anything going wrong ends the program with a one-line message and exit code 121.
#include "gfx32/vgahw.h"
#include "realpc/io.h"
#include "capture.h"
#include "platform/cpu.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/runtime16.h"

namespace {

constexpr word text_limit = 16384;

bool through_controller = false;
char text[text_limit];
byte dac[palette_bytes];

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
    else if (word_is("LOG")) capture_logging = true;
    else if (!word_is("INT")) capture_fail("say KBC, INT or LOG after the program's name");
}

void read_key_file() {
    regs r{};
    r.dx = offset_of("KEYS.TXT");
    if (!dos_call(0x3D, r)) capture_fail("cannot open KEYS.TXT");
    word handle = r.ax;
    r = {};
    r.bx = handle;
    r.cx = text_limit;
    r.dx = offset_of(text);
    if (!dos_call(0x3F, r)) capture_fail("cannot read KEYS.TXT");
    word length = r.ax;
    if (length == text_limit) capture_fail("KEYS.TXT is too long");
    r = {};
    r.bx = handle;
    dos_call(0x3E, r);

    if (const char* wrong = parse_key_events(text, 0, length, capture_events, capture_max_events,
                                             capture_event_count))
        capture_fail(wrong);
}

word create_file(const char* name) {
    regs r{};
    r.cx = 0; // normal attribute
    r.dx = offset_of(name);
    if (!dos_call(0x3C, r)) capture_fail("cannot create a frame file");
    return r.ax;
}

void write_block(word handle, word segment, word offset, word count) {
    regs r{};
    r.bx = handle;
    r.cx = count;
    r.ds = segment;
    r.dx = offset;
    if (!dos_call(0x40, r) || r.ax != count) capture_fail("cannot write a frame file");
}

void close_file(word handle) {
    regs r{};
    r.bx = handle;
    dos_call(0x3E, r);
}

} // namespace

void capture_fail(const char* what) {
    word n = 0;
    while (what[n]) ++n;
    write_stdout("frame test: ", 12);
    write_stdout(what, n);
    write_stdout("\r\n", 2);
    halt(capture_failure_exit);
}

void capture_write_frame(word n) {
    char name[11];
    capture_frame_name(n, name);
    word handle = create_file(name);
    write_block(handle, frame_buffer_segment, 0, screen_bytes);
    raw_out(dac_read_index_port, 0);
    for (int i = 0; i < palette_bytes; ++i) dac[i] = raw_in(dac_data_port);
    write_block(handle, code_segment(), offset_of(dac), palette_bytes);
    close_file(handle);
}

void capture_write_log(const char* text, word length) {
    word handle = create_file("KEYLOG.TXT");
    write_block(handle, code_segment(), offset_of(text), length);
    close_file(handle);
}

void capture_deliver(byte b) {
    word returns = routine_returns;
    if (through_controller) {
        send_through_controller(b);
        for (dword spin = 0; routine_returns == returns; ++spin)
            if (spin == capture_spin_limit)
                capture_fail("a key byte raised no interrupt the program handled");
    } else {
        capture_stand_in = b;
        capture_standing_in = true;
        regs r{};
        r.ds = r.es = code_segment();
        raise_interrupt(9, r);
        capture_standing_in = false;
        if (routine_returns == returns) capture_fail("INT 9 reached no handler of the program");
    }
}

void capture_start() {
    read_delivery_way();
    if (!capture_logging) read_key_file();
}

byte capture_raw_in(word port) { return raw_in(port); }

void capture_raw_out(word port, byte value) { raw_out(port, value); }
