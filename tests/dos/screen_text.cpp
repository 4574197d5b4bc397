// SCREEN.COM: what the display shows after a program has ended, written to SCREEN.TXT in the
// current folder for the tests (an emulator's console hook passes on standard output only, and
// that row by row): the video mode as "video mode NN" (hex), then, in text mode, each row of the
// 80x25 screen that is not blank, its trailing blanks cut, each line ending in CR LF.
#include "platform/dpmi.h"
#include "realpc/extender/extender.h"
#include <cstdint>

namespace {

constexpr byte video_interrupt = 0x10;
constexpr byte get_video_mode = 0x0F;
constexpr byte text_mode_80x25 = 0x03;
constexpr dword text_screen_physical = 0xB8000;
constexpr int columns = 80, rows = 25;
constexpr byte dos_create = 0x3C;
constexpr byte dos_write = 0x40;
constexpr byte dos_close = 0x3E;

char out_text[(columns + 2) * rows + 32];
int out_length = 0;

void write_text(const char* text, int length) {
    for (int i = 0; i < length; ++i) out_text[out_length++] = text[i];
}

// Real mode reaches the program's objects, which lie in conventional memory.
void point_at(dpmi_real_mode_call& r, const void* p) {
    far_ptr at = real_mode_address(p);
    r.ds = at.segment;
    r.edx = at.offset;
}

bool write_file() {
    static const char name[] = "SCREEN.TXT";
    dpmi_real_mode_call r{};
    r.eax = dword(dos_create) << 8;
    point_at(r, name);
    if (!dos_call(r)) return false;
    word handle = word(r.eax);
    r = {};
    r.eax = dword(dos_write) << 8;
    r.ebx = handle;
    r.ecx = dword(out_length);
    point_at(r, out_text);
    bool written = dos_call(r) && word(r.eax) == out_length;
    r = {};
    r.eax = dword(dos_close) << 8;
    r.ebx = handle;
    dos_call(r);
    return written;
}

char hex_digit(int d) { return char(d < 10 ? '0' + d : 'A' + d - 10); }

} // namespace

int main() {
    dpmi_real_mode_call r{};
    r.eax = dword(get_video_mode) << 8;
    dpmi_simulate_real_mode_interrupt(video_interrupt, r);
    byte mode = byte(r.eax) & 0x7F;
    char line[] = "video mode 00\r\n";
    line[11] = hex_digit(mode >> 4);
    line[12] = hex_digit(mode & 15);
    write_text(line, sizeof line - 1);
    if (mode != text_mode_80x25) return write_file() ? 0 : 1;
    word data = program_data_selector();
    std::uintptr_t old_limit = segment_limit(data);
    if (!dpmi_set_segment_limit(data, 0xFFFFFFFF)) return 1;
    // Each cell is a character and its attribute.
    const auto* screen =
        reinterpret_cast<const volatile byte*>(text_screen_physical - program_base());
    for (int y = 0; y < rows; ++y) {
        char row[columns + 1];
        int length = 0;
        for (int x = 0; x < columns; ++x) {
            row[x] = char(screen[2 * (x + columns * y)]);
            if (row[x] != ' ' && row[x] != 0) length = x + 1;
        }
        if (length == 0) continue;
        write_text(row, length);
        write_text("\r\n", 2);
    }
    dpmi_set_segment_limit(data, old_limit);
    return write_file() ? 0 : 1;
}
