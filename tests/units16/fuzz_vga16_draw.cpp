// Arbitrary pixels and lines for vga16, on the virtual screen and the frame buffer, with any
// 16-bit coordinates. Each operation is 10 bytes: what (bit 0: which surface, bits 1-2:
// put_pixel, get_pixel or draw_line), x1, y1, x2, y2 (16 bits each, low byte first), colour.
// After each one: a pixel whose address lies on the surface holds its colour, get_pixel reads
// the byte there (0 past the end), and every walk ended; at the end, nothing outside the two
// surfaces has changed.
#include "pc/machine.h"
#include "pc/stop.h"
#include "pc/hw/address_space.h"
#include "units16/vga16.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t operation_size = 10;
constexpr dword surface_bytes = 64000;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_vga16_draw: %s\n", what);
        std::abort();
    }
}

std::int16_t coordinate(const std::uint8_t* at) { return std::int16_t(word(at[0] | at[1] << 8)); }

// The offset vga16 gives pixel (x, y): 16-bit arithmetic, no clipping.
word pixel_offset(std::int16_t x, std::int16_t y) { return word(x + 256 * y + 64 * y); }

bool unchanged(const std::vector<byte>& before, dword from, dword to) {
    return std::memcmp(pc_memory + from, before.data() + from, to - from) == 0;
}

// The virtual screen lies on the heap, below the frame buffer.
bool outside_surfaces_unchanged(const std::vector<byte>& before, word virtual_segment) {
    dword screen = linear_address(virtual_segment, 0), frame_buffer = linear_address(0xA000, 0);
    check(screen + surface_bytes <= frame_buffer, "the virtual screen is not below A000h");
    return unchanged(before, 0, screen) &&
           unchanged(before, screen + surface_bytes, frame_buffer) &&
           unchanged(before, frame_buffer + surface_bytes, address_space_size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * operation_size) return -1;
    machine_reset(machine_settings{});
    open_virtual_screen();
    // The whole address space before the operations; one buffer for every input.
    static std::vector<byte> before(address_space_size);
    std::memcpy(before.data(), pc_memory, address_space_size);
    for (std::size_t i = 0; i + operation_size <= size; i += operation_size) {
        const std::uint8_t* op = data + i;
        word where = (op[0] & 1) ? 0xA000 : virtual_seg;
        std::int16_t x1 = coordinate(op + 1), y1 = coordinate(op + 3);
        std::int16_t x2 = coordinate(op + 5), y2 = coordinate(op + 7);
        byte color = op[9];
        word at = pixel_offset(x1, y1);
        bool on_surface = at < surface_bytes;
        switch ((op[0] >> 1) % 3) {
        case 0:
            put_pixel(x1, y1, color, where);
            if (on_surface) check(peek_byte(where, at) == color, "put_pixel missed its pixel");
            break;
        case 1:
            check(get_pixel(x1, y1, where) == (on_surface ? peek_byte(where, at) : 0),
                  "get_pixel read the wrong byte");
            break;
        default: {
            draw_line(x1, y1, x2, y2, color, where);
            // Spans are 16-bit differences: a span of exactly 32768 draws nothing.
            bool draws = word(x2 - x1) != 0x8000 && word(y2 - y1) != 0x8000;
            if (on_surface && draws)
                check(peek_byte(where, at) == color, "draw_line did not start at its first end");
            break;
        }
        }
    }
    // A stray write stays where it fell, so one look at the end finds it.
    check(outside_surfaces_unchanged(before, virtual_seg), "a write outside the surfaces");
    return 0;
}
