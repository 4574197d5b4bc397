// The ports of a 32-bit program's frame-writing test build: IN and OUT, with the emulated PC's
// headless capture and key script added at the program's own reads of the input status port,
// as in the real-mode test builds (frame_capture.cpp says how retraces are counted).
//
// At retrace N, before the read returns: frame N (the 64000 bytes at A0000h and the 768 DAC
// bytes, read through 3C7h/3C9h) is written to NNNNNN.RAW in the current folder, then the key
// bytes due at N are delivered one at a time, each after the interrupt for the one before has
// been handled.
//
// KEYS.TXT in the current folder holds the way the bytes are delivered on its first line, then
// lines "N xx" (retrace number in decimal, byte in hex), as the emulated PC's key log writes them:
//   KBC  through the keyboard controller: command D2h to port 64h, the byte to port 60h; the
//        controller raises IRQ 1, and the byte reaches the program's handler and the BIOS behind
//        it as a key press would. The next byte waits until the interrupt has reached the
//        real-mode keyboard vector, the last of its handlers: a stub of this build's, put there
//        through the host (0201h), counts it and goes on to the BIOS.
//   INT  as an interrupt 9 through the protected-mode vector, for an emulator whose controller
//        has no D2h command: the program's reads of port 60h give the byte from then on, as the
//        emulated PC's port 60h holds the last byte until the next; the BIOS behind it still
//        reads the real port.
// The command line stays the program's own. Anything going wrong ends the program with a
// one-line message and exit code 121.
#include "gfx32/vgahw.h"
#include "platform/dpmi.h"
#include "platform/ports.h"
#include "platform/runtime32.h"
#include "realpc/extender/extender.h"
#include "key_file.h"
#include <cstdint>
#include <cstring>

namespace {

constexpr word keyboard_data_port = 0x60;
constexpr word keyboard_command_port = 0x64;
constexpr byte input_buffer_full = 0x02;
constexpr byte write_output_buffer = 0xD2;
constexpr byte keyboard_interrupt = 9;
constexpr byte dos_create = 0x3C;
constexpr byte dos_write = 0x40;
constexpr byte dos_close = 0x3E;
constexpr byte dos_exit = 0x4C;
constexpr dword spin_limit = 0x400000;
constexpr byte failure_exit = 121;

constexpr int max_events = 2048;
constexpr int text_limit = 16384;

// The counting stub, in the part of the program that real mode reaches: it counts, then jumps on
// to the handler that was in the vector.
extern "C" volatile word keyboard_interrupts;
extern "C" far_ptr keyboard_vector_before;
extern "C" const byte count_keyboard_interrupt[];
asm(".section .text.rm, \"ax\"\n"
    ".code16\n"
    "count_keyboard_interrupt:\n\t"
    "incw %cs:keyboard_interrupts\n\t"
    "ljmpw *%cs:keyboard_vector_before\n"
    ".code32\n"
    ".section .data.rm, \"aw\"\n"
    "keyboard_interrupts: .word 0\n"
    "keyboard_vector_before: .word 0, 0\n"
    ".text\n");

bool started = false;
bool through_controller = false;
bool standing_in = false; // INT delivery: port 60h reads give `stand_in`
byte stand_in = 0;
bool last_retrace_bit = true;
word frame = 0;

key_event events[max_events];
int event_count = 0;
int next_event = 0;
char text[text_limit];
byte dac[palette_bytes];
char frame_name[] = "000000.RAW";

[[noreturn]] void fail(const char* what) {
    static const char prefix[] = "frame test: ";
    write_stdout(prefix, sizeof prefix - 1);
    write_stdout(what, std::strlen(what));
    write_stdout("\n", 1);
    dpmi_real_mode_call r{};
    r.eax = dword(dos_exit) << 8 | failure_exit;
    dos_call(r);
    for (;;) {
    }
}

// Real mode reaches the program's objects, which lie in conventional memory.
void point_at(dpmi_real_mode_call& r, const void* p) {
    far_ptr at = real_mode_address(p);
    r.ds = at.segment;
    r.edx = at.offset;
}

int read_key_file() {
    int fd = file_open("KEYS.TXT");
    if (fd < 0) fail("cannot open KEYS.TXT");
    long length = file_read(fd, text, text_limit);
    file_close(fd);
    if (length < 0) fail("cannot read KEYS.TXT");
    if (length == text_limit) fail("KEYS.TXT is too long");
    return int(length);
}

// The first line: KBC or INT.
int read_delivery_way(int length) {
    int i = 0;
    while (i < length && key_file_space(text[i])) ++i;
    auto word_is = [&](const char* w) {
        int n = int(std::strlen(w));
        return i + n <= length && std::memcmp(text + i, w, std::size_t(n)) == 0 &&
               (i + n == length || key_file_space(text[i + n]));
    };
    if (word_is("KBC")) through_controller = true;
    else if (!word_is("INT")) fail("KEYS.TXT must begin with KBC or INT");
    return i + 3;
}

void count_keyboard_interrupts() {
    dpmi_get_real_mode_vector(keyboard_interrupt, keyboard_vector_before);
    // At the program's segment: the stub reaches its data through CS at their link offsets.
    far_ptr stub = {word(reinterpret_cast<std::uintptr_t>(count_keyboard_interrupt)), psp_segment};
    if (!dpmi_set_real_mode_vector(keyboard_interrupt, stub))
        fail("cannot set the real-mode keyboard vector");
}

void start() {
    started = true;
    int length = read_key_file();
    int first = read_delivery_way(length);
    if (const char* wrong = parse_key_events(text, first, length, events, max_events, event_count))
        fail(wrong);
    if (through_controller) count_keyboard_interrupts();
}

void write_block(word handle, word segment, word offset, word count) {
    dpmi_real_mode_call r{};
    r.eax = dword(dos_write) << 8;
    r.ebx = handle;
    r.ecx = count;
    r.ds = segment;
    r.edx = offset;
    if (!dos_call(r) || word(r.eax) != count) fail("cannot write a frame file");
}

void write_frame(word n) {
    for (int i = 5; i >= 0; --i, n = word(n / 10)) frame_name[i] = char('0' + n % 10);
    dpmi_real_mode_call r{};
    r.eax = dword(dos_create) << 8;
    r.ecx = 0; // normal attribute
    point_at(r, frame_name);
    if (!dos_call(r)) fail("cannot create a frame file");
    word handle = word(r.eax);
    write_block(handle, frame_buffer_physical >> 4, 0, screen_bytes);
    port_out(dac_read_index_port, 0);
    for (int i = 0; i < palette_bytes; ++i) dac[i] = port_in(dac_data_port);
    dpmi_real_mode_call at{};
    point_at(at, dac);
    write_block(handle, at.ds, word(at.edx), palette_bytes);
    r = {};
    r.eax = dword(dos_close) << 8;
    r.ebx = handle;
    dos_call(r);
}

void wait_for_controller_input() {
    for (dword spin = 0; raw_in(keyboard_command_port) & input_buffer_full; ++spin)
        if (spin == spin_limit) fail("the keyboard controller takes no command");
}

// The protected-mode handler of interrupt 9 runs as the processor would run it for an IRQ:
// interrupts off, its IRET restoring the flags pushed before the far call.
void raise_keyboard_interrupt() {
    pm_address handler{};
    if (!dpmi_get_pm_vector(keyboard_interrupt, handler)) fail("no protected-mode vector 9");
    struct __attribute__((packed)) {
        dword offset;
        word selector;
    } target = {handler.offset, handler.selector};
    byte was = dpmi_get_and_disable_virtual_interrupts();
    asm volatile("pushfl\n\t"
                 "orl $0x200, (%%esp)\n\t"
                 "lcall *%0"
                 :
                 : "m"(target)
                 : "memory", "cc");
    if (!was) dpmi_get_and_disable_virtual_interrupts();
}

void deliver(byte b) {
    if (through_controller) {
        wait_for_controller_input();
        raw_out(keyboard_command_port, write_output_buffer);
        word before = keyboard_interrupts;
        wait_for_controller_input();
        raw_out(keyboard_data_port, b);
        for (dword spin = 0; keyboard_interrupts == before; ++spin)
            if (spin == spin_limit) fail("a key byte raised no interrupt that reached the BIOS");
    } else {
        stand_in = b;
        standing_in = true;
        raise_keyboard_interrupt();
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
