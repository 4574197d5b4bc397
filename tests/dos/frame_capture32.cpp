// The 32-bit test builds' side of the frame-writing ports (capture.h, capture_ports.cpp, which
// count the retraces as the real-mode builds do): IN and OUT through the extender.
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
//   LOG  not at all: the keys come from the emulator's keyboard, at retraces, and KEYLOG.TXT
//        records them (capture.h); no "N xx" lines follow.
// The command line stays the program's own. Anything going wrong ends the program with a
// one-line message and exit code 121.
#include "gfx32/vgahw.h"
#include "platform/dpmi.h"
#include "platform/ports.h"
#include "platform/runtime32.h"
#include "realpc/extender/extender.h"
#include "capture.h"
#include <cstdint>
#include <cstring>

namespace {

constexpr byte keyboard_interrupt = 9;
constexpr byte dos_create = 0x3C;
constexpr byte dos_write = 0x40;
constexpr byte dos_close = 0x3E;
constexpr byte dos_exit = 0x4C;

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

bool through_controller = false;
char text[text_limit];
byte dac[palette_bytes];
char frame_name[11];

// Real mode reaches the program's objects, which lie in conventional memory.
void point_at(dpmi_real_mode_call& r, const void* p) {
    far_ptr at = real_mode_address(p);
    r.ds = at.segment;
    r.edx = at.offset;
}

int read_key_file() {
    int fd = file_open("KEYS.TXT");
    if (fd < 0) capture_fail("cannot open KEYS.TXT");
    long length = file_read(fd, text, text_limit);
    file_close(fd);
    if (length < 0) capture_fail("cannot read KEYS.TXT");
    if (length == text_limit) capture_fail("KEYS.TXT is too long");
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
    else if (word_is("LOG")) capture_logging = true;
    else if (!word_is("INT")) capture_fail("KEYS.TXT must begin with KBC, INT or LOG");
    return i + 3;
}

void count_keyboard_interrupts() {
    dpmi_get_real_mode_vector(keyboard_interrupt, keyboard_vector_before);
    // At the program's segment: the stub reaches its data through CS at their link offsets.
    far_ptr stub = {word(reinterpret_cast<std::uintptr_t>(count_keyboard_interrupt)), psp_segment};
    if (!dpmi_set_real_mode_vector(keyboard_interrupt, stub))
        capture_fail("cannot set the real-mode keyboard vector");
}

word create_file(const char* name) {
    dpmi_real_mode_call r{};
    r.eax = dword(dos_create) << 8;
    r.ecx = 0; // normal attribute
    point_at(r, name);
    if (!dos_call(r)) capture_fail("cannot create a frame file");
    return word(r.eax);
}

void close_file(word handle) {
    dpmi_real_mode_call r{};
    r.eax = dword(dos_close) << 8;
    r.ebx = handle;
    dos_call(r);
}

void write_block(word handle, word segment, word offset, word count) {
    dpmi_real_mode_call r{};
    r.eax = dword(dos_write) << 8;
    r.ebx = handle;
    r.ecx = count;
    r.ds = segment;
    r.edx = offset;
    if (!dos_call(r) || word(r.eax) != count) capture_fail("cannot write a frame file");
}

// The protected-mode handler of interrupt 9 runs as the processor would run it for an IRQ:
// interrupts off, its IRET restoring the flags pushed before the far call.
void raise_keyboard_interrupt() {
    pm_address handler{};
    if (!dpmi_get_pm_vector(keyboard_interrupt, handler))
        capture_fail("no protected-mode vector 9");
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

} // namespace

void capture_fail(const char* what) {
    static const char prefix[] = "frame test: ";
    write_stdout(prefix, sizeof prefix - 1);
    write_stdout(what, std::strlen(what));
    write_stdout("\n", 1);
    dpmi_real_mode_call r{};
    r.eax = dword(dos_exit) << 8 | capture_failure_exit;
    dos_call(r);
    for (;;) {
    }
}

void capture_start() {
    int length = read_key_file();
    int first = read_delivery_way(length);
    if (const char* wrong = parse_key_events(text, first, length, capture_events,
                                             capture_max_events, capture_event_count))
        capture_fail(wrong);
    if (capture_logging && capture_event_count != 0) capture_fail("LOG takes no key lines");
    if (through_controller) count_keyboard_interrupts();
}

void capture_write_frame(word n) {
    capture_frame_name(n, frame_name);
    word handle = create_file(frame_name);
    write_block(handle, frame_buffer_physical >> 4, 0, screen_bytes);
    port_out(dac_read_index_port, 0);
    for (int i = 0; i < palette_bytes; ++i) dac[i] = port_in(dac_data_port);
    dpmi_real_mode_call at{};
    point_at(at, dac);
    write_block(handle, at.ds, word(at.edx), palette_bytes);
    close_file(handle);
}

// The log lies in the program's conventional memory, which real mode reaches.
void capture_write_log(const char* text, word length) {
    static const char name[] = "KEYLOG.TXT";
    word handle = create_file(name);
    dpmi_real_mode_call at{};
    point_at(at, text);
    write_block(handle, at.ds, word(at.edx), length);
    close_file(handle);
}

void capture_deliver(byte b) {
    if (through_controller) {
        word before = keyboard_interrupts;
        send_through_controller(b);
        for (dword spin = 0; keyboard_interrupts == before; ++spin)
            if (spin == capture_spin_limit)
                capture_fail("a key byte raised no interrupt that reached the BIOS");
    } else {
        capture_stand_in = b;
        capture_standing_in = true;
        raise_keyboard_interrupt();
    }
}

byte capture_raw_in(word port) { return raw_in(port); }

void capture_raw_out(word port, byte value) { raw_out(port, value); }
