// The machine trace: what the PC's observer hook hears, as text. Lines are held back only where
// a later event decides how they read: a run of status reads until it ends, a software interrupt
// until something happens inside it or it returns.
#include "host/observers/trace.h"
#include "host/core/host_error.h"
#include "host/output/output_file.h"
#include "host/keys/key_names.h"
#include "pc/machine.h"
#include "pc/pc_facts.h"
#include "pc/watch.h"
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t deepest_indent = 16; // deeper interrupts are written at this depth
constexpr std::size_t shown_text = 48;     // characters of console text a line shows

// A software interrupt on its way in. Its line waits: when it returns with nothing between, the
// line carries what it returned; when anything happens inside it, the line goes out alone.
// A DPMI service stands here the same way, with `function` its AX.
struct open_interrupt {
    byte n;
    regs in;
    std::uint64_t retrace;
    std::string text;
    // True once the line has gone out alone; the return then needs a line of its own.
    bool written;
    bool dpmi = false;
    word function = 0;
};

// Programs poll the status port in tight loops, so equal reads in a row are counted here and
// written as one line. `retrace` is that of the first read.
struct status_run {
    bool open = false;
    byte value = 0;
    std::uint64_t retrace = 0;
    std::uint64_t count = 0;
};

// The one trace of the process. A file means a trace is on; `stopped` means the limit was reached,
// and the file then stays open until the trace is finished or discarded.
struct trace_state {
    std::unique_ptr<output_file> file;
    std::uint64_t limit = 0;
    std::uint64_t written = 0;
    std::uint64_t reserve = 0; // the stop line of the longest retrace number
    bool stopped = false;
    status_run run;
    // The interrupts now being served, outermost first; its size is the indent of the next line.
    std::vector<open_interrupt> open;
    bool wire_prefix = false; // the keyboard's last byte was E0h
    run_ender end_run = nullptr;
};

trace_state& the_trace() {
    static trace_state s;
    return s;
}

// Text beyond 255 characters is cut, so names and console text of unknown length are joined with +
// instead of passing through here. The attribute lets the compiler check the arguments against the
// pattern.
[[gnu::format(printf, 1, 2)]] std::string format(const char* pattern, ...) {
    char text[256];
    std::va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// The retrace is padded to six digits but grows beyond that, so the line's length depends on it.
std::string stop_line(std::uint64_t retrace, std::uint64_t limit) {
    return format("%06" PRIu64 " trace stopped: the limit of %" PRIu64
                  " bytes (VGAKIT_TRACE_LIMIT) is reached; the program runs on\n",
                  retrace, limit);
}

// Declared ahead because write_failed must unregister the observer, whose table needs the hooks
// defined further down.
const machine_watch& observer();

// A write that fails ends the run (the file removed): the trace asked for cannot be had whole.
// Nothing is written after it.
void write_failed(trace_state& s) {
    std::string why = "cannot write the trace";
    try {
        // check is called for its exception, whose message says more than the general one above.
        s.file->check();
    } catch (const host_error& e) {
        why = e.what();
    }
    // With the file gone, listening() is false and put returns at once, so nothing that happens
    // while the run ends reaches the trace. The run's end is asked for last, when the trace is
    // already taken down.
    s.file.reset();
    unwatch_machine(&observer());
    s.end_run(host_status_output_failed, why);
}

// Every line leaves room for the stop line of the longest retrace number, so that the file,
// stop line included, never exceeds the limit.
void put(trace_state& s, std::uint64_t retrace, std::size_t depth, const std::string& text) {
    if (!s.file || s.stopped) return;
    std::string line = format("%06" PRIu64 " ", retrace);
    // Two spaces for each level, up to 32.
    line.append(2 * std::min(depth, deepest_indent), ' ');
    line += text;
    line += '\n';
    // With a limit of 1000 and a reserve of 110, a line of 50 bytes goes out while at most 840 are
    // written. The stop line for the present retrace is never longer than the reserve, so it fits
    // whenever an earlier line did.
    if (s.written + line.size() + s.reserve > s.limit) {
        std::string last = stop_line(retrace, s.limit);
        if (s.written + last.size() <= s.limit) { // a limit too small for it gets nothing
            if (!s.file->put(last.data(), last.size())) write_failed(s);
            s.written += last.size();
        }
        // Set at the first line that does not fit. A shorter one later might still fit, but the
        // trace would then have a gap.
        s.stopped = true;
        return;
    }
    if (!s.file->put(line.data(), line.size())) write_failed(s);
    s.written += line.size();
}

std::uint64_t now() { return machine_retrace(); }

// Writes the pending run of status reads, if there is one, with its count when there was more than
// one read. It is dated with the run's first retrace, not the present one.
void end_run(trace_state& s) {
    if (!s.run.open) return;
    s.run.open = false;
    std::string text = format("in  3DAh %02Xh  status read", s.run.value);
    if (s.run.count > 1) text += format(" x %" PRIu64, s.run.count);
    put(s, s.run.retrace, s.open.size(), text);
}

// Before any line of its own, an event writes what it ends: a run of reads, and the line of
// the interrupt it happens inside.
void settle(trace_state& s) {
    // The run can go first: on_port settles before it opens one, so while a run is open no
    // interrupt line is still waiting.
    end_run(s);
    // From the outermost inwards, so the lines come out in the order the interrupts were entered.
    // The index is also the depth each one was entered at.
    for (std::size_t i = 0; i < s.open.size(); ++i) {
        open_interrupt& o = s.open[i];
        if (o.written) continue;
        o.written = true;
        put(s, o.retrace, i, o.text);
    }
}

// Each hook asks this first, so after the limit is reached no text is built just to be thrown
// away.
bool listening() {
    const trace_state& s = the_trace();
    return s.file && !s.stopped;
}

// --- what the ports and services are ------------------------------------------------------

const char* port_name(word port, byte value, bool write) {
    // The value matters for the interrupt controller alone, where one particular command is named.
    // A port without a name gives null, and its line ends after the value.
    switch (port) {
    case dac_read_index_port: return "DAC read index";
    case dac_write_index_port: return "DAC write index";
    case dac_data_port: return "DAC data";
    case input_status_port: return "status read";
    case keyboard_data_port: return "keyboard data";
    case pic_command_port:
        return write && value == pic_end_of_interrupt ? "PIC command: end of interrupt"
                                                      : "PIC command";
    default: return nullptr;
    }
}

// Text from the PC's memory as a line can show it: printable characters as they are, others
// as \xNN, at most `most` characters then "...".
std::string shown(const byte* text, std::size_t length, std::size_t most = shown_text) {
    // `most` counts characters read, not written: 60 letters give 48 and "...", while 48 control
    // characters give 192 characters without dots. No byte beyond `length` is read.
    std::string out;
    for (std::size_t i = 0; i < length && i < most; ++i) {
        byte c = text[i];
        // Quotes and backslashes are escaped as well, so a closing quote in a trace line cannot be
        // mistaken for one in the text.
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '"' || c == '\\') out += {'\\', char(c)};
        else if (c >= 0x20 && c < 0x7F) out += char(c);
        else out += format("\\x%02X", c);
    }
    if (length > most) out += "...";
    return out;
}

// Real-mode addressing: segment:offset lies at linear address segment * 16 + offset.
std::size_t linear_address(word segment, word offset) { return std::size_t(segment) * 16 + offset; }

// count bytes at seg:off, or null when they do not lie wholly inside the PC's memory.
const byte* memory_block(word segment, word offset, std::size_t count) {
    // The sum is not wrapped at 1 MB: FFFFh:FFFFh is 10FFEFh, which is then measured against the
    // memory's size.
    std::size_t at = linear_address(segment, offset);
    return at + count <= machine_memory_size() ? machine_memory() + at : nullptr;
}

// The ASCIIZ name at seg:off, as DOS reads it (at most 255 characters).
std::string name_at(word segment, word offset) {
    const byte* memory = machine_memory();
    std::size_t size = machine_memory_size();
    std::size_t at = linear_address(segment, offset);
    // The search ends at the zero byte, at the end of memory or after 256 characters. Counting one
    // past the 255 shown makes shown() add its dots to a longer name.
    std::size_t length = 0;
    while (at + length < size && memory[at + length] != 0 && length < 256) ++length;
    // The start must be checked before any byte is shown, as segment and offset come straight from
    // the program's registers.
    if (at >= size) return "(a name outside memory)";
    bool ended = at + length < size && memory[at + length] == 0;
    return shown(memory + at, length, 255) + (ended ? "" : " (no end)");
}

// DOS's error codes by name, for what the services return.
std::string dos_error(word code) {
    // A code without a name here is still written, by its number alone.
    const char* name = nullptr;
    switch (code) {
    case 0x01: name = "invalid function"; break;
    case 0x02: name = "file not found"; break;
    case 0x03: name = "path not found"; break;
    case 0x04: name = "too many open files"; break;
    case 0x05: name = "access denied"; break;
    case 0x06: name = "invalid handle"; break;
    case 0x07: name = "memory control blocks destroyed"; break;
    case 0x08: name = "insufficient memory"; break;
    case 0x09: name = "invalid memory block address"; break;
    case 0x0C: name = "invalid access code"; break;
    case 0x19: name = "seek error"; break;
    default: break;
    }
    return name ? format("-> error %u: %s", code, name) : format("-> error %u", code);
}

// Null for other codes lets open_text write the number instead.
const char* access_name(byte code) {
    switch (code) {
    case 0: return "reading";
    case 1: return "writing";
    case 2: return "reading and writing";
    default: return nullptr;
    }
}

std::string open_text(const std::string& name, byte access) {
    const char* how = access_name(access);
    return "open " + name +
           (how ? std::string(" for ") + how : format(" with access code %u", access));
}

const char* origin_name(byte origin) {
    switch (origin) {
    case 0: return "from the start";
    case 1: return "from the current position";
    case 2: return "from the end";
    default: return "from an unknown origin";
    }
}

std::string video_service(const regs& r) {
    byte ah = high_byte(r.ax);
    byte al = low_byte(r.ax);
    if (ah == 0x00) {
        // Bit 7 of AL asks to keep video memory and is no part of the mode: AL = 93h reads "set
        // mode 13h, keeping video memory".
        std::string text = format("set mode %02Xh", al & 0x7F);
        return al & 0x80 ? text + ", keeping video memory" : text;
    }
    // The palette services share AH = 10h and are told apart by AL, so the whole of AX is
    // compared.
    switch (r.ax) {
    case 0x1010: return format("set DAC entry %u", r.bx);
    case 0x1012:
        return format("load DAC block: %u entries from %u, table at %04X:%04X", r.cx, r.bx, r.es,
                      r.dx);
    case 0x1015: return format("read DAC entry %u", r.bx);
    case 0x1017: return format("read DAC block: %u entries from %u", r.cx, r.bx);
    default: break;
    }
    if (ah == 0x0F) return "get mode";
    return "video service";
}

std::string keyboard_service(const regs& r) {
    switch (high_byte(r.ax)) {
    case 0x00:
    // The services at 10h and 11h are the extended keyboard's forms of 00h and 01h, and read the
    // same in the trace.
    case 0x10: return "wait for a key and take it";
    case 0x01:
    case 0x11: return "look for a waiting key";
    case 0x02: return "shift flags";
    default: return "keyboard service";
    }
}

// The service is chosen by AX as it was on entry, since on return AX holds the key.
std::string keyboard_result(const regs& in, const regs& out) {
    switch (high_byte(in.ax)) {
    case 0x00:
    case 0x10: return format("-> key %04Xh", out.ax);
    case 0x01:
    // The BIOS answers by the zero flag: set, no key waits and AX says nothing about one.
    case 0x11: return out.flags & zero_flag ? "-> none" : format("-> key %04Xh waiting", out.ax);
    case 0x02: return format("-> %02Xh", low_byte(out.ax));
    default: return "";
    }
}

// Called on entry, when the registers and the memory they point to still hold what the program
// passed. The strings are read then and there, so a later change to the buffer does not alter the
// line.
std::string dos_service(const regs& r) {
    byte al = low_byte(r.ax);
    switch (high_byte(r.ax)) {
    case 0x02: {
        byte c = low_byte(r.dx);
        return "write character \"" + shown(&c, 1) + "\"";
    }
    case 0x07:
    case 0x08: return "read a character";
    case 0x09: {
        const byte* memory = machine_memory();
        std::size_t size = machine_memory_size();
        std::size_t at = linear_address(r.ds, r.dx);
        // This service's text ends at a '$', not at a zero byte. Without one the count runs to the
        // end of memory, and shown() still cuts the line short.
        std::size_t length = 0;
        while (at + length < size && memory[at + length] != '$') ++length;
        if (at >= size) return "write $-string outside memory";
        return "write \"" + shown(memory + at, length) + "\"";
    }
    case 0x0B: return "is a character waiting";
    case 0x25: return format("set vector %02Xh to %04X:%04X", al, r.ds, r.dx);
    case 0x35: return format("get vector %02Xh", al);
    // The low three bits of AL are the access; the higher ones carry sharing flags and are left
    // out.
    case 0x3D: return open_text(name_at(r.ds, r.dx), al & 0x07);
    case 0x3E: return format("close handle %u", r.bx);
    case 0x3F: return format("read %u bytes from handle %u to %04X:%04X", r.cx, r.bx, r.ds, r.dx);
    case 0x40: {
        std::string text = format("write %u bytes to handle %u", r.cx, r.bx);
        // A buffer that runs past the end of memory gives null, and the line then has the byte
        // count without the text.
        const byte* data = memory_block(r.ds, r.dx, r.cx);
        return data ? text + ": \"" + shown(data, r.cx) + "\"" : text;
    }
    case 0x42: {
        dword distance = dword(r.cx) << 16 | r.dx;
        return format("move handle %u by %" PRIu32 " %s", r.bx, distance, origin_name(al));
    }
    case 0x48: return format("allocate %u paragraphs", r.bx);
    case 0x49: return format("free the block at %04Xh", r.es);
    case 0x4A: return format("resize the block at %04Xh to %u paragraphs", r.es, r.bx);
    case 0x4C: return format("exit with code %u", al);
    default: return "DOS service";
    }
}

std::string dos_result(const regs& in, const regs& out) {
    byte ah = high_byte(in.ax);
    // DOS reports failure by the carry flag, with the error code in AX where the result would be.
    // The carry must be looked at first, or error 2 would read as handle 2.
    bool carry = out.flags & carry_flag;
    switch (ah) {
    case 0x07:
    case 0x08: return format("-> %02Xh", low_byte(out.ax));
    // AL = FFh means a character is waiting.
    case 0x0B: return low_byte(out.ax) == 0xFF ? "-> yes" : "-> no";
    case 0x35: return format("-> %04X:%04X", out.es, out.bx);
    case 0x3D: return carry ? dos_error(out.ax) : format("-> handle %u", out.ax);
    case 0x3E:
    case 0x49:
    case 0x4A: return carry ? dos_error(out.ax) : "-> done";
    case 0x3F:
    case 0x40: return carry ? dos_error(out.ax) : format("-> %u bytes", out.ax);
    case 0x42:
        // DX is the high half: DX = 1 and AX = 0 is position 65536.
        return carry ? dos_error(out.ax)
                     : format("-> position %" PRIu32, dword(out.dx) << 16 | out.ax);
    case 0x48:
        // On failure BX holds the size of the largest free block, which tells how far the request
        // was off.
        return carry ? dos_error(out.ax) + format(", largest %u paragraphs", out.bx)
                     : format("-> segment %04Xh", out.ax);
    default: return "";
    }
}

// The registers that choose the service, as the line's head: "INT 21h AH=3Fh".
std::string interrupt_head(byte n, const regs& r) {
    byte ah = high_byte(r.ax);
    // AL is written for services where it is part of the request, such as a vector number, an
    // access code or an exit code. Elsewhere it is left over from earlier work and would mislead:
    // reading a file shows AH=3Fh, opening one AX=3D00h.
    bool al_matters = false;
    if (n == 0x10) al_matters = true;
    if (n == 0x21) al_matters = ah == 0x25 || ah == 0x35 || ah == 0x3D || ah == 0x42 || ah == 0x4C;
    if (n == 0x21 || n == 0x16 || n == 0x10)
        return al_matters ? format("INT %02Xh AX=%04Xh", n, r.ax)
                          : format("INT %02Xh AH=%02Xh", n, ah);
    return format("INT %02Xh AX=%04Xh", n, r.ax);
}

// An interrupt not known here gets its head alone, with AX as the one clue to what was asked.
std::string interrupt_text(byte n, const regs& r) {
    std::string head = interrupt_head(n, r);
    switch (n) {
    case 0x10: return head + ": " + video_service(r);
    case 0x16: return head + ": " + keyboard_service(r);
    case 0x21: return head + ": " + dos_service(r);
    case 0x08: return head + ": timer tick";
    case 0x09: return head + ": keyboard interrupt";
    default: return head;
    }
}

// An empty result makes the line end without an arrow. Video services come out this way too.
std::string interrupt_result(byte n, const regs& in, const regs& out) {
    if (n == 0x16) return keyboard_result(in, out);
    if (n == 0x21) return dos_result(in, out);
    return "";
}

std::string address_text(watched_address a) {
    // A protected-mode offset has 32 bits and gets eight digits, a real-mode one four, so the two
    // kinds of address can be told apart by their width.
    return a.protected_mode ? format("%04X:%08" PRIX32, a.segment, a.offset)
                            : format("%04X:%04" PRIX32, a.segment, a.offset);
}

// What a DPMI service was asked to do, and after "->" what it reported.
void dpmi_parts(const dpmi_event& e, std::string& what, std::string& result) {
    // For the vector services the low byte of `a` is the interrupt number; the others read `a`
    // whole or leave it.
    unsigned n = unsigned(e.a & 0xFF);
    // Services that report nothing leave the result empty, so no text from an earlier use may
    // remain.
    result.clear();
    switch (e.function) {
    case 0x0006:
        what = format("get the base of selector %04" PRIX64 "h", e.a);
        result = format("-> %08" PRIX64 "h", e.b);
        break;
    case 0x0008:
        what = format("set the limit of selector %04" PRIX64 "h to %08" PRIX64 "h", e.a, e.b);
        break;
    case 0x0200:
        what = format("get real-mode vector %02Xh", n);
        result = format("-> %04" PRIX64 ":%04" PRIX64, e.b, e.c);
        break;
    case 0x0201:
        what = format("set real-mode vector %02Xh to %04" PRIX64 ":%04" PRIX64, n, e.b, e.c);
        break;
    case 0x0204:
        what = format("get protected-mode vector %02Xh", n);
        result = format("-> %04" PRIX64 ":%08" PRIX64, e.b, e.c);
        break;
    case 0x0205:
        what = format("set protected-mode vector %02Xh to %04" PRIX64 ":%08" PRIX64, n, e.b, e.c);
        break;
    case 0x0300:
        what = format("simulate real-mode INT %02Xh with AX=%04" PRIX64 "h", n, e.b);
        break;
    case 0x0302:
        what = format("call real-mode procedure %04" PRIX64 ":%04" PRIX64 " with an IRET frame",
                      e.b, e.c);
        break;
    case 0x0303:
        what = "allocate a real-mode callback";
        result = format("-> %04" PRIX64 ":%04" PRIX64, e.b, e.c);
        break;
    case 0x0304: what = format("free real-mode callback %04" PRIX64 ":%04" PRIX64, e.b, e.c); break;
    case 0x0600: what = format("lock %" PRIu64 " bytes at linear %08" PRIX64 "h", e.b, e.a); break;
    case 0x0900: what = "disable virtual interrupts"; break;
    case 0x0901: what = "enable virtual interrupts"; break;
    default: what = "DPMI service"; break;
    }
    if (e.function == 0x0900 || e.function == 0x0901)
        result = e.a ? "-> they were enabled" : "-> they were disabled";
    // Comes last so that it replaces what was made from b and c: a refused service has no result
    // to show.
    if (!e.ok) result = "-> refused (carry set)";
}

std::string dpmi_head(const dpmi_event& e) { return format("INT 31h AX=%04Xh", e.function); }

// Request and result on one line, for a service with nothing traced inside it. One that was
// interrupted gets its two halves from dpmi_parts separately.
std::string dpmi_text(const dpmi_event& e) {
    std::string what;
    std::string result;
    dpmi_parts(e, what, result);
    return dpmi_head(e) + ": " + what + (result.empty() ? "" : " " + result);
}

std::string dos_file_text(const dos_file_event& e) {
    std::string head = format("INT 21h AH=%02Xh (C library): ", e.function);
    std::string what;
    // The error text is set before the switch, and each case puts in its own result just when
    // there was no error.
    std::string result = e.error ? dos_error(e.error) : "";
    switch (e.function) {
    case 0x3D:
        // The name comes from the host's memory, not through segment and offset, and must end in a
        // zero byte.
        what = open_text(shown(reinterpret_cast<const byte*>(e.name), std::strlen(e.name), 255),
                         e.mode);
        if (!e.error) result = format("-> handle %u", e.handle);
        break;
    case 0x3E:
        what = format("close handle %u", e.handle);
        if (!e.error) result = "-> done";
        break;
    case 0x3F:
        what = format("read %" PRIu32 " bytes from handle %u", e.count, e.handle);
        if (!e.error) result = format("-> %" PRIu32 " bytes", e.result);
        break;
    case 0x42:
        what = format("move handle %u by %" PRId64 " %s", e.handle, e.offset, origin_name(e.mode));
        if (!e.error) result = format("-> position %" PRIu32, e.result);
        break;
    default: what = "DOS service"; break;
    }
    return head + what + (result.empty() ? "" : " " + result);
}

// The wire carries scan code set 1: E0h announces the second bank's key, bit 7 a release.
std::string key_byte_text(byte b, bool after_prefix) {
    std::string text = format("keyboard sends %02Xh", b);
    // The prefix is named before bit 7 is looked at; otherwise E0h would read as the release of
    // key 60h.
    if (b == extended_prefix) return text + ": extended key prefix";
    // The same code means two keys: CDh after a prefix is "right released", without one "kp6
    // released".
    key_code key{byte(b & ~break_bit), after_prefix};
    const char* direction = b & break_bit ? "released" : "pressed";
    std::string_view name = key_name(key);
    if (!name.empty()) return text + ": " + std::string(name) + " " + direction;
    // A code outside the table is still told by number, as "key 60h (extended) pressed".
    return text +
           format(": key %02Xh%s %s", key.code, after_prefix ? " (extended)" : "", direction);
}

// --- the observer ---------------------------------------------------------------------------

void on_port(word port, byte value, bool write) {
    if (!listening()) return;
    trace_state& s = the_trace();
    if (!write && port == input_status_port) {
        // An equal read just lengthens the run and writes nothing. Reads of 00h, 00h and 08h give
        // one line for 00h "x 2", written when 08h arrives, and a new run for 08h.
        if (s.run.open && s.run.value == value) {
            ++s.run.count;
            return;
        }
        // Settling before the new run opens writes the old one and any waiting interrupt, which
        // settle's own order relies on.
        settle(s);
        s.run = {true, value, now(), 1};
        return;
    }
    settle(s);
    // The port is made into text first so that its h stays next to the digits and the padding
    // follows: "out 3C8h 0Fh".
    std::string text = format("%-3s %-5s%02Xh", write ? "out" : "in", format("%Xh", port).c_str(),
                              value);
    if (const char* name = port_name(port, value, write)) text += std::string("  ") + name;
    put(s, now(), s.open.size(), text);
}

void on_interrupt_enter(byte n, const regs& r) {
    if (!listening()) return;
    trace_state& s = the_trace();
    settle(s);
    // Pushed after settling, so the interrupts around this one are on paper while its own line
    // waits. The registers are kept because the result is read by the service asked for, which the
    // return may have overwritten.
    s.open.push_back({n, r, now(), interrupt_text(n, r), false});
}

void on_interrupt_leave(byte n, const regs& r) {
    if (!listening()) return;
    trace_state& s = the_trace();
    // Just the run is ended, not everything: settle would write the waiting line here, and the
    // result could no longer join it.
    end_run(s);
    // The return does not belong to the innermost entry, as when the trace began inside an
    // interrupt. It is noted by itself and nothing is popped, so the entries that are open keep
    // their depth.
    if (s.open.empty() || s.open.back().dpmi || s.open.back().n != n) {
        put(s, now(), s.open.size(), format("INT %02Xh returned", n));
        return;
    }
    open_interrupt o = s.open.back();
    // Popped before writing, so the line stands at the depth of the entry and not one deeper. The
    // copy above keeps its text.
    s.open.pop_back();
    std::string result = interrupt_result(n, o.in, r);
    if (!o.written) {
        // Nothing happened inside: one line, dated with the retrace of the entry.
        put(s, o.retrace, s.open.size(), o.text + (result.empty() ? "" : " " + result));
    } else {
        // Other lines came between, so a second line closes the first. It repeats the head from
        // the entry's registers, by which the two can be matched, and bears the present retrace.
        put(s, now(), s.open.size(),
            interrupt_head(n, o.in) + " done" + (result.empty() ? "" : " " + result));
    }
}

void on_hardware_interrupt(byte n, watched_address handler) {
    if (!listening()) return;
    trace_state& s = the_trace();
    settle(s);
    std::string source;
    // The vectors follow the PC's usual layout: 08h to 0Fh are IRQ 0 to 7, and 70h to 77h are IRQ
    // 8 to 15, as 70h - 68h = 8. A vector outside both ranges is written without an IRQ number.
    if (n >= 0x08 && n <= 0x0F) source = format("IRQ %u -> ", n - 0x08);
    else if (n >= 0x70 && n <= 0x77) source = format("IRQ %u -> ", n - 0x68);
    else source = "hardware interrupt -> ";
    put(s, now(), s.open.size(),
        source + format("INT %02Xh, ", n) + (handler.protected_mode ? "protected-mode " : "") +
            "handler " + address_text(handler));
}

void on_dpmi_enter(const dpmi_event& e) {
    if (!listening()) return;
    trace_state& s = the_trace();
    settle(s);
    std::string what;
    std::string result;
    dpmi_parts(e, what, result);
    // The result is dropped here, since the service has not run yet. `function` stands in for the
    // registers when the end is matched to this entry.
    s.open.push_back({0x31, regs{}, now(), dpmi_head(e) + ": " + what, false, true, e.function});
}

void on_dpmi_service(const dpmi_event& e) {
    if (!listening()) return;
    trace_state& s = the_trace();
    end_run(s);
    // A service may be reported without having been entered, or with another one innermost. It
    // then gets a whole line at once, after whatever was waiting.
    if (s.open.empty() || !s.open.back().dpmi || s.open.back().function != e.function) {
        settle(s);
        put(s, now(), s.open.size(), dpmi_text(e));
        return;
    }
    open_interrupt o = s.open.back();
    s.open.pop_back();
    if (!o.written) {
        // The text is built anew from this event, which carries the result, and takes the place of
        // the waiting one.
        put(s, o.retrace, s.open.size(), dpmi_text(e));
        return;
    }
    std::string what;
    std::string result;
    dpmi_parts(e, what, result);
    put(s, now(), s.open.size(), dpmi_head(e) + " done" + (result.empty() ? "" : " " + result));
}

void on_dos_file(const dos_file_event& e) {
    if (!listening()) return;
    trace_state& s = the_trace();
    // A file call of the C library arrives as a single event with its result, so nothing is pushed
    // and its line goes out at once.
    settle(s);
    put(s, now(), s.open.size(), dos_file_text(e));
}

// The hooks are matched to the members of machine_watch by position, so their order here must
// follow the declaration.
const machine_watch the_observer = {
    on_port,         on_interrupt_enter, on_interrupt_leave, on_hardware_interrupt,
    on_dpmi_service, on_dos_file,        on_dpmi_enter};

const machine_watch& observer() { return the_observer; }

} // namespace

void trace_start(const std::string& path, std::uint64_t limit_bytes, run_ender end_run) {
    // A trace still running is closed properly first, as there is one state for all.
    trace_finish("");
    trace_state& s = the_trace();
    std::unique_ptr<output_file> f;
    try {
        // Opened into a local before the state is touched: if this throws, no trace is on and no
        // observer is registered.
        f = std::make_unique<output_file>(path, output_file::kind::live);
    } catch (const host_error& e) {
        throw host_error("VGAKIT_TRACE=" + std::string(e.what()));
    }
    // A buffer of 65536 bytes, since a trace writes very many short lines. setvbuf has to come
    // before the first output to the stream.
    std::setvbuf(f->stream(), nullptr, _IOFBF, std::size_t(1) << 16);
    s = trace_state{};
    s.file = std::move(f);
    s.limit = limit_bytes;
    // The largest retrace number has 20 digits, so no real stop line is longer than this one.
    s.reserve = stop_line(UINT64_MAX, limit_bytes).size();
    s.end_run = end_run;
    // Registered last, because a hook may be called from here on and needs the file and the limit
    // in place.
    watch_machine(&observer());
}

void trace_finish(const std::string& why) {
    trace_state& s = the_trace();
    if (!s.file) return;
    // Lines still held back are written while there is a file to take them, including interrupts
    // that never returned.
    settle(s);
    // Written without indent, as the end belongs to no interrupt. An empty reason leaves the line
    // out.
    if (!why.empty() && !s.stopped) put(s, now(), 0, "trace ends: " + why);
    unwatch_machine(&observer());
    // Moved out of the state first, so that trace_on() is already false while finish runs, even if
    // it throws.
    std::unique_ptr<output_file> f = std::move(s.file);
    s.open.clear();
    f->finish();
}

// Unlike trace_finish, this writes none of the lines held back and drops the file without calling
// finish. Without a trace it does nothing.
void trace_discard() {
    trace_state& s = the_trace();
    if (!s.file) return;
    unwatch_machine(&observer());
    s.file.reset();
    s.open.clear();
}

bool trace_on() { return the_trace().file != nullptr; }

// The host calls this for a byte the keyboard sends; it is no hook of the observer, but its line
// keeps the same order with the others.
void trace_key_byte(byte b) {
    if (!listening()) return;
    trace_state& s = the_trace();
    settle(s);
    // Has to be worked out before the next line replaces the memory of the previous byte. A second
    // E0h in a row is again a prefix, not an extended key.
    bool after_prefix = s.wire_prefix && b != extended_prefix;
    s.wire_prefix = b == extended_prefix;
    put(s, now(), s.open.size(), key_byte_text(b, after_prefix));
}
