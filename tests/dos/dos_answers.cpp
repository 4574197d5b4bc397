// dos_answers: a small real-mode program that asks DOS (int 21h) a table of file questions and
// prints one line per answer, "what: CF=c AX=xxxx" (and DX for a seek). Built for the emulated
// PC and as DOSANSWR.COM, it shows where the kit's DOS answers differently from the emulators'.
// It expects in the current folder DATA.BIN (10 bytes) and a folder SUBDIR, and no NOFILE.BIN.
#include "platform/cpu.h"
#include "platform/memory.h"
#include "platform/runtime16.h"
#include "platform/types.h"

namespace {

far_ptr work;

void put(char c) {
    regs r{};
    r.ax = 0x0200;
    r.dx = byte(c);
    raise_interrupt(0x21, r);
}

void put_text(const char* t) {
    while (*t) put(*t++);
}

void put_hex(word w) {
    for (int i = 12; i >= 0; i -= 4) {
        byte d = byte(w >> i & 15);
        put(char(d < 10 ? '0' + d : 'A' + d - 10));
    }
}

// The name as ASCIIZ in the work block, for DS:DX.
far_ptr name_of(const char* name) {
    word i = 0;
    for (; name[i]; ++i) poke_byte(work.segment, word(work.offset + i), byte(name[i]));
    poke_byte(work.segment, word(work.offset + i), 0);
    return work;
}

regs dos(word ax, word bx = 0, word cx = 0, word dx = 0, far_ptr at = {0, 0}) {
    regs r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = at.segment ? at.offset : dx;
    r.ds = at.segment;
    raise_interrupt(0x21, r);
    return r;
}

void report(const char* what, const regs& r, bool with_dx = false) {
    put_text(what);
    put_text(": CF=");
    put(r.flags & carry_flag ? '1' : '0');
    put_text(" AX=");
    put_hex(r.ax);
    if (with_dx) {
        put_text(" DX=");
        put_hex(r.dx);
    }
    put_text("\r\n");
}

word open_file(const char* name, byte mode) {
    return dos(word(0x3D00 | mode), 0, 0, 0, name_of(name)).ax;
}
void close_file(word handle) { dos(0x3E00, handle); }

struct open_case {
    const char* what;
    const char* name;
    byte mode;
};

// clang-format off
constexpr open_case opens[] = {
    {"open DATA.BIN for reading", "DATA.BIN", 0x00},
    {"open DATA.BIN for writing", "DATA.BIN", 0x01},
    {"open DATA.BIN for reading and writing", "DATA.BIN", 0x02},
    {"open DATA.BIN, access code 3", "DATA.BIN", 0x03},
    {"open DATA.BIN for reading, deny none", "DATA.BIN", 0x40},
    {"open DATA.BIN for reading and writing, deny write", "DATA.BIN", 0x22},
    {"open NOFILE.BIN", "NOFILE.BIN", 0x00},
    {"open NODIR\\DATA.BIN", "NODIR\\DATA.BIN", 0x00},
    {"open the folder SUBDIR for reading", "SUBDIR", 0x00},
    {"open the folder SUBDIR for reading and writing", "SUBDIR", 0x02},
};
// clang-format on

} // namespace

int main() {
    work = heap_get(256);
    for (const open_case& c : opens) {
        regs r = dos(word(0x3D00 | c.mode), 0, 0, 0, name_of(c.name));
        report(c.what, r);
        if (!(r.flags & carry_flag)) close_file(r.ax);
    }

    word h = open_file("DATA.BIN", 0);
    report("seek 0 from the end", dos(0x4202, h, 0, 0), true);
    report("seek 3 from the start", dos(0x4200, h, 0, 3), true);
    report("seek 2 from here", dos(0x4201, h, 0, 2), true);
    report("seek -1 from the start", dos(0x4200, h, 0xFFFF, 0xFFFF), true);
    report("seek with method 3", dos(0x4203, h, 0, 0), true);
    dos(0x4200, h, 0, 8);
    report("read 4 bytes 2 before the end", dos(0x3F00, h, 4, 0, work));
    report("read at the end", dos(0x3F00, h, 4, 0, work));
    close_file(h);
    report("close it again", dos(0x3E00, h));
    report("read from a handle never opened", dos(0x3F00, 99, 4, 0, work));
    report("close a handle never opened", dos(0x3E00, 99));

    h = open_file("DATA.BIN", 1);
    report("read from a file opened for writing", dos(0x3F00, h, 4, 0, work));
    close_file(h);
    halt(0);
}
