// What the frame-writing test builds share, real-mode (frame_capture.cpp) and 32-bit
// (frame_capture32.cpp) alike: their ports (capture_ports.cpp), which count the program's own
// reads of the input status port that see the retrace bit rise and, at retrace N, have the build
// write frame N and deliver the key bytes due at N; and KEYS.TXT's lines "N xx", the retrace
// number in decimal and a key byte in hex, in order of N, as the emulated PC's key log writes
// them. Freestanding: the test builds have no C++ library.
#pragma once
#include "platform/types.h"

struct key_event {
    word frame;
    byte value;
};

inline bool key_file_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline int key_file_hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The events of text[i, length) into events[0, most), their number in `count`. Null when every
// line is good, else what is wrong.
inline const char* parse_key_events(const char* text, int i, int length, key_event* events,
                                    int most, int& count) {
    count = 0;
    word last_frame = 0;
    while (i < length) {
        while (i < length && key_file_space(text[i])) ++i;
        if (i == length) break;
        dword n = 0;
        int digits = 0;
        for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
            n = n * 10 + dword(text[i] - '0');
        while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
        int high = i < length ? key_file_hex_digit(text[i]) : -1;
        int low = i + 1 < length ? key_file_hex_digit(text[i + 1]) : -1;
        i += 2;
        if (digits == 0 || n == 0 || n > 65535 || n < last_frame || high < 0 || low < 0 ||
            (i < length && !key_file_space(text[i])))
            return "KEYS.TXT: each key line must be N xx, N counting up from 1";
        if (count == most) return "KEYS.TXT holds too many bytes";
        events[count++] = {word(n), byte(high * 16 + low)};
        last_frame = word(n);
    }
    return nullptr;
}

// The key bytes to deliver, which the build's capture_start fills in.
constexpr int capture_max_events = 2048;
extern key_event capture_events[capture_max_events];
extern int capture_event_count;
// While true, the program's reads of port 60h give capture_stand_in (a byte delivered as an
// interrupt, for an emulator whose keyboard controller cannot send it).
extern bool capture_standing_in;
extern byte capture_stand_in;

// The way LOG: the build delivers nothing, the keys come from the emulator's own keyboard. IRQ 1
// is held at the PIC from the program's first port access on, and let in at each retrace, after
// the frame, until no byte has come for a while: so every byte the keyboard sent reaches the
// program at a retrace, as on the emulated PC. Every byte the program reads at port 60h (the
// kit's handlers read it once an interrupt) is written to KEYLOG.TXT as a line "N xx", N the
// retrace it was read at: a key script that gives the emulated PC the same bytes at the same
// retraces. The build's capture_start sets
// capture_logging.
extern bool capture_logging;

// What each build defines, in its own way of reaching the machine and DOS: at the program's
// first port access, capture_start (KEYS.TXT or the way read); at retrace N,
// capture_write_frame(N), then capture_deliver for each byte due, returning once the program has
// handled it (or, logging, capture_write_log with the whole log whenever it has grown); the ports
// themselves; and capture_fail, which ends the program with one line and exit code
// capture_failure_exit.
void capture_start();
void capture_write_frame(word n);
void capture_deliver(byte b);
void capture_write_log(const char* text, word length);
byte capture_raw_in(word port);
void capture_raw_out(word port, byte value);
[[noreturn]] void capture_fail(const char* what);

constexpr byte capture_failure_exit = 121;
// How many times a build looks for what it waits on (the controller, an interrupt) before it
// gives up.
constexpr dword capture_spin_limit = 0x400000;

// The programmable interval timer's channel 0, which counts down at 1,193,182 Hz (by two in the
// BIOS's square-wave mode): latched by command 00h to port 43h, read low byte then high at 40h.
constexpr word timer_command_port = 0x43;
constexpr word timer_channel_0_port = 0x40;
// The interrupt controller's mask register: IRQ 1's bit set holds the keyboard's interrupt.
constexpr word pic_mask_port = 0x21;
constexpr byte irq1_mask_bit = 0x02;

// Frame N's file: NNNNNN.RAW, N in six decimal digits, into name[0, 11).
inline void capture_frame_name(word n, char* name) {
    for (int i = 5; i >= 0; --i, n = word(n / 10)) name[i] = char('0' + n % 10);
    const char extension[] = ".RAW";
    for (int i = 0; i < 5; ++i) name[6 + i] = extension[i];
}

// The keyboard controller: the byte from the keyboard at the data port; its status (bit 1: the
// controller has not taken the last command or byte yet) and its commands at the port beside
// it. Command D2h makes the next byte written to the data port come back as one from the
// keyboard, with IRQ 1.
constexpr word keyboard_data_port = 0x60;
constexpr word keyboard_command_port = 0x64;
constexpr byte input_buffer_full = 0x02;
constexpr byte write_output_buffer = 0xD2;

inline void wait_for_controller_input() {
    for (dword spin = 0; capture_raw_in(keyboard_command_port) & input_buffer_full; ++spin)
        if (spin == capture_spin_limit) capture_fail("the keyboard controller takes no command");
}

// The key byte b sent as if from the keyboard, through command D2h.
inline void send_through_controller(byte b) {
    wait_for_controller_input();
    capture_raw_out(keyboard_command_port, write_output_buffer);
    wait_for_controller_input();
    capture_raw_out(keyboard_data_port, b);
}
