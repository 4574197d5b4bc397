// DOSCHECK.COM: whether DOS is as it was, for the hostile-client suite (hostile.js). A real-mode
// program, so that it needs nothing of the DPMI host it checks up on.
//
//   DOSCHECK S  saves the state to DOSSTATE.BIN: the vector table, the PIC's masks, the MCB
//               chain, the largest free DOS block, the A20 line's state and the free extended
//               memory as the XMS driver reports them.
//   DOSCHECK C  prints the text screen's rows that are not blank ("screen: ROW"), then compares:
//               one line "check: WHAT" for each thing that is not as saved, for an IRQ left in
//               service at the PIC, a BIOS tick count that does not move and a video mode that
//               is not text mode 03h; "check: DOS intact" when there is none.
#include "platform/cpu.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/runtime16.h"
#include "platform/types.h"
#include "realpc/io.h"

namespace {

constexpr word max_blocks = 48;
constexpr word pic_command = 0x20, pic_data = 0x21;
constexpr word slave_command = 0xA0, slave_data = 0xA1;
constexpr byte read_in_service = 0x0B, read_requests = 0x0A;
constexpr word bios_data = 0x40, tick_count = 0x6C;
constexpr word text_screen = 0xB800;
constexpr int columns = 80, rows = 25;

struct memory_block {
    word segment, owner, paragraphs;
    byte kind; // 'M', or 'Z' for the last
};

struct dos_state {
    far_ptr vectors[256];
    byte master_mask, slave_mask;
    word blocks;
    memory_block chain[max_blocks];
    word largest_free;           // paragraphs
    word a20;                    // XMS 07h: 1 enabled
    word xms_largest, xms_total; // KiB
};

dos_state saved, now;
char line[8 + columns + 3];
word line_length = 0;

void add(const char* text) {
    while (*text && line_length < sizeof line - 2) line[line_length++] = *text++;
}

void add_hex(word value, int digits) {
    char d[5] = {};
    for (int i = digits - 1; i >= 0; --i, value >>= 4) d[i] = "0123456789ABCDEF"[value & 15];
    add(d);
}

void end_line() {
    line[line_length++] = '\r';
    line[line_length++] = '\n';
    write_stdout(line, line_length);
    line_length = 0;
}

int problems = 0;

// A line "check: ..." whose text is added between the two.
void begin_problem() {
    add("check: ");
    ++problems;
}

void problem(const char* what) {
    begin_problem();
    add(what);
    end_line();
}

// The XMS driver's far entry (INT 2Fh 4310h); calls it with AH = function.
far_ptr xms_entry{};

bool find_xms() {
    regs r{};
    r.ax = 0x4300;
    raise_interrupt(0x2F, r);
    if (low_byte(r.ax) != 0x80) return false;
    r = {};
    r.ax = 0x4310;
    raise_interrupt(0x2F, r);
    xms_entry = {r.bx, r.es};
    return true;
}

void xms(byte function, word& ax, word& dx) {
    word a = make_word(function, 0), d = 0;
    asm volatile("lcallw *%2" : "+a"(a), "+d"(d) : "m"(xms_entry) : "bx", "memory", "cc");
    ax = a;
    dx = d;
}

// The first MCB is the word before the list of lists that INT 21h 52h returns in ES:BX.
bool read_chain(dos_state& s) {
    regs r{};
    dos_call(0x52, r);
    word segment = peek_word(r.es, word(r.bx - 2));
    s.blocks = 0;
    for (;;) {
        if (s.blocks == max_blocks) return false;
        memory_block& b = s.chain[s.blocks++];
        b.segment = segment;
        b.kind = peek_byte(segment, 0);
        b.owner = peek_word(segment, 1);
        b.paragraphs = peek_word(segment, 3);
        if (b.kind == 'Z') return true;
        if (b.kind != 'M') return false;
        segment = word(segment + b.paragraphs + 1);
    }
}

void read_state(dos_state& s) {
    for (int n = 0; n < 256; ++n) s.vectors[n] = get_vector(byte(n));
    s.master_mask = port_in(pic_data);
    s.slave_mask = port_in(slave_data);
    if (!read_chain(s)) problem("the MCB chain is broken");
    regs r{};
    r.bx = 0xFFFF;
    dos_call(0x48, r);
    s.largest_free = r.bx;
    word dx = 0;
    xms(0x07, s.a20, dx);
    xms(0x08, s.xms_largest, s.xms_total);
}

const char state_file[] = "DOSSTATE.BIN";

// DOSSTATE.BIN written from `now`, or read into `saved`.
bool state_file_transfer(bool write) {
    regs r{};
    r.dx = offset_of(state_file);
    if (!dos_call(write ? 0x3C : 0x3D, r)) return false;
    word handle = r.ax;
    r = {};
    r.bx = handle;
    r.cx = sizeof(dos_state);
    r.dx = offset_of(write ? &now : &saved);
    bool whole = dos_call(write ? 0x40 : 0x3F, r) && r.ax == sizeof(dos_state);
    r = {};
    r.bx = handle;
    dos_call(0x3E, r);
    return whole;
}

// The rows are all read before the first is printed, as printing scrolls the screen.
void print_screen() {
    static char screen[rows][columns + 1];
    for (int y = 0; y < rows; ++y) {
        int length = 0;
        for (int x = 0; x < columns; ++x) {
            byte c = peek_byte(text_screen, word(2 * (x + columns * y)));
            screen[y][x] = c == 0 ? ' ' : char(c);
            if (screen[y][x] != ' ') length = x + 1;
        }
        screen[y][length] = 0;
    }
    for (int y = 0; y < rows; ++y) {
        if (screen[y][0] == 0) continue;
        add("screen: ");
        add(screen[y]);
        end_line();
    }
}

byte in_service(word command) {
    port_out(command, read_in_service);
    byte v = port_in(command);
    port_out(command, read_requests);
    return v;
}

// Interrupts on: the count at 0040:006Ch must move within about a second of spinning.
bool ticks_move() {
    enable_interrupts();
    word first = peek_word(bios_data, tick_count);
    for (dword spin = 0; spin < 0x2000000; ++spin)
        if (peek_word(bios_data, tick_count) != first) return true;
    return false;
}

void compare_vectors() {
    int changed = 0;
    for (int n = 0; n < 256; ++n) {
        if (now.vectors[n] == saved.vectors[n]) continue;
        if (changed++ < 4) {
            begin_problem();
            add("vector ");
            add_hex(word(n), 2);
            add("h is ");
            add_hex(now.vectors[n].segment, 4);
            add(":");
            add_hex(now.vectors[n].offset, 4);
            add(", was ");
            add_hex(saved.vectors[n].segment, 4);
            add(":");
            add_hex(saved.vectors[n].offset, 4);
            end_line();
        }
    }
}

void compare_chain() {
    bool same = now.blocks == saved.blocks;
    for (word i = 0; same && i < now.blocks; ++i) {
        const memory_block &a = now.chain[i], &b = saved.chain[i];
        same = a.segment == b.segment && a.owner == b.owner && a.paragraphs == b.paragraphs &&
               a.kind == b.kind;
    }
    if (same) return;
    begin_problem();
    add("the MCB chain has ");
    add_hex(now.blocks, 2);
    add("h blocks, was ");
    add_hex(saved.blocks, 2);
    add("h; largest free ");
    add_hex(now.largest_free, 4);
    add("h paragraphs, was ");
    add_hex(saved.largest_free, 4);
    add("h");
    end_line();
}

void compare() {
    print_screen();
    if (!state_file_transfer(false)) return problem("cannot read DOSSTATE.BIN");
    read_state(now);
    compare_vectors();
    if (now.master_mask != saved.master_mask || now.slave_mask != saved.slave_mask)
        problem("the PIC's masks are not as they were");
    byte master = in_service(pic_command), slave = in_service(slave_command);
    if (master != 0 || slave != 0) {
        begin_problem();
        add("IRQs in service at the PIC: master ");
        add_hex(master, 2);
        add("h, slave ");
        add_hex(slave, 2);
        add("h");
        end_line();
    }
    if (!ticks_move()) problem("the BIOS tick count does not move");
    compare_chain();
    if (now.a20 != saved.a20) problem("the A20 line is not as it was");
    if (now.xms_largest != saved.xms_largest || now.xms_total != saved.xms_total)
        problem("the free extended memory is not as it was");
    regs r{};
    r.ax = 0x0F00;
    raise_interrupt(0x10, r);
    if ((low_byte(r.ax) & 0x7F) != 0x03) problem("the video mode is not text mode 03h");
    if (problems == 0) {
        add("check: DOS intact");
        end_line();
    }
}

} // namespace

int main() {
    byte mode = 0;
    word psp = code_segment();
    for (word i = 0; i < peek_byte(psp, 0x80); ++i)
        if (peek_byte(psp, word(0x81 + i)) != ' ') mode = peek_byte(psp, word(0x81 + i)) | 0x20;
    if (!find_xms()) {
        problem("no XMS driver");
        halt(1);
    }
    if (mode == 's') {
        read_state(now);
        if (!state_file_transfer(true)) problem("cannot write DOSSTATE.BIN");
    } else if (mode == 'c') {
        compare();
    } else {
        problem("usage: DOSCHECK S|C");
    }
    halt(problems == 0 ? 0 : 1);
}
