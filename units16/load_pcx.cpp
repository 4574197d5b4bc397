// load_pcx: a real-mode heap block holds less than 64 KiB, so the file is read into a chain of
// pcx_block records and the decoder walks the chain.
#include "gfx32/vgahw.h"
#include "platform/cpu.h"
#include "platform/memory.h"
#include "platform/runtime16.h"
#include "units16/vga16.h"

namespace {

// pcx_block: count (word), data (65000 bytes), next (far pointer). 65006 bytes stay inside one
// segment with the block's offset.
constexpr word block_data_bytes = 65000;
constexpr word count_field = 0;
constexpr word data_field = 2;
constexpr word next_field = data_field + block_data_bytes;
constexpr word pcx_block_bytes = next_field + 4;
constexpr far_ptr null_block = {0, 0};

constexpr dword header_bytes = 128;
constexpr dword trailer_bytes = 1 + palette_bytes; // marker byte and palette
constexpr byte run_code_base = 0xC0;

// The loader's own work area for one call: the name as ASCIIZ, then the palette table.
constexpr word name_limit = 255;
constexpr word work_name = 0;
constexpr word work_palette = name_limit + 1;
constexpr word work_bytes = work_palette + palette_bytes;

constexpr byte dos_interrupt = 0x21;
constexpr byte dos_open_file = 0x3D;
constexpr byte dos_close_file = 0x3E;
constexpr byte dos_read_file = 0x3F;
constexpr byte dos_seek_file = 0x42;
constexpr byte open_read_write = 2;
constexpr byte seek_from_start = 0;
constexpr byte seek_from_current = 1;
constexpr byte seek_from_end = 2;

// Every file step is checked: DOS sets the carry flag and leaves its error code in AX.
void dos_file_call(regs& r) {
    raise_interrupt(dos_interrupt, r);
    if (r.flags & carry_flag) runtime_error(r.ax);
}

word open_file(far_ptr name) {
    regs r{};
    r.ax = make_word(dos_open_file, open_read_write);
    r.ds = name.segment;
    r.dx = name.offset;
    dos_file_call(r);
    return r.ax;
}

void close_file(word handle) {
    regs r{};
    r.ax = make_word(dos_close_file, 0);
    r.bx = handle;
    dos_file_call(r);
}

// Moves the file position by 0 from `whence` and returns the position reached.
dword seek_file(word handle, byte whence) {
    regs r{};
    r.ax = make_word(dos_seek_file, whence);
    r.bx = handle;
    dos_file_call(r);
    return dword(r.dx) << 16 | r.ax;
}

word block_count(far_ptr block) {
    return peek_word(block.segment, word(block.offset + count_field));
}
far_ptr block_next(far_ptr block) {
    return peek_far(block.segment, word(block.offset + next_field));
}

// A new block holding the next stretch of the file, with no successor yet.
far_ptr read_block(word handle) {
    far_ptr block = heap_get(pcx_block_bytes);
    regs r{};
    r.ax = make_word(dos_read_file, 0);
    r.bx = handle;
    r.cx = block_data_bytes;
    r.ds = block.segment;
    r.dx = word(block.offset + data_field);
    dos_file_call(r);
    poke_word(block.segment, word(block.offset + count_field), r.ax);
    poke_far(block.segment, word(block.offset + next_field), null_block);
    return block;
}

// Reads the whole file into a chain of blocks; returns the first, and the file size in `size`.
// The end-of-file test compares the position with the size found once after the open.
far_ptr read_file(word handle, dword& size) {
    dword file_end = seek_file(handle, seek_from_end);
    seek_file(handle, seek_from_start);
    far_ptr first = read_block(handle);
    far_ptr last = first;
    size = block_count(first);
    while (seek_file(handle, seek_from_current) < file_end) {
        far_ptr block = read_block(handle);
        poke_far(last.segment, word(last.offset + next_field), block);
        last = block;
        size += block_count(block);
    }
    return first;
}

// A place in the byte stream: a block of the chain and an index into its data.
struct stream_position {
    far_ptr block;
    word index;
};

// The position of file offset `offset`, which must lie inside the file.
stream_position position_at(far_ptr first, dword offset) {
    stream_position at = {first, 0};
    while (offset >= block_count(at.block)) {
        offset -= block_count(at.block);
        at.block = block_next(at.block);
    }
    at.index = word(offset);
    return at;
}

// The byte at `at`; the position moves on, from a block's last byte to the next block's first.
byte next_byte(stream_position& at) {
    byte b = peek_byte(at.block.segment, word(at.block.offset + data_field + at.index));
    if (++at.index == block_count(at.block)) at = {block_next(at.block), 0};
    return b;
}

// The file's last 768 bytes, shifted to the DAC's 6 bits, go to all 256 registers at once.
void load_palette(far_ptr first, dword size, far_ptr table) {
    stream_position at = position_at(first, size - palette_bytes);
    for (word i = 0; i < palette_bytes; ++i)
        poke_byte(table.segment, word(table.offset + i), byte(next_byte(at) >> 2));
    regs r{};
    r.ax = video_set_dac_block_function;
    r.bx = 0;
    r.cx = dac_entries;
    r.es = table.segment;
    r.dx = table.offset;
    raise_interrupt(video_bios_interrupt, r);
}

// Pixel n goes to (x + n mod 320, y + n div 320). n is a 16-bit count: when it wraps, the
// pixel address wraps with it (65536 pixels are 204 rows and 256 columns, offset 65536).
void decode(far_ptr first, dword size, int16_t x, int16_t y, word where) {
    if (size <= header_bytes + trailer_bytes) return; // no stream byte before the marker
    dword trailer_start = size - trailer_bytes;
    stream_position at = position_at(first, header_bytes);
    word n = 0;
    for (dword offset = header_bytes; offset < trailer_start;) {
        byte value = next_byte(at);
        ++offset;
        word run = 1;
        if (value > run_code_base) {
            run = word(value - run_code_base);
            value = next_byte(at);
            ++offset;
        }
        for (; run > 0; --run, ++n)
            put_pixel(int16_t(x + n % screen_width), int16_t(y + n / screen_width), value, where);
    }
}

void release_chain(far_ptr block) {
    while (!(block == null_block)) {
        far_ptr next = block_next(block);
        heap_free(block, pcx_block_bytes);
        block = next;
    }
}

} // namespace

void load_pcx(const char* name, int16_t x, int16_t y, word where) {
    far_ptr work = heap_get(work_bytes);
    word length = 0;
    for (; length < name_limit && name[length] != 0; ++length)
        poke_byte(work.segment, word(work.offset + work_name + length), byte(name[length]));
    poke_byte(work.segment, word(work.offset + work_name + length), 0);

    word handle = open_file({word(work.offset + work_name), work.segment});
    dword size = 0;
    far_ptr first = read_file(handle, size);
    close_file(handle);

    if (size >= palette_bytes)
        load_palette(first, size, {word(work.offset + work_palette), work.segment});
    decode(first, size, x, y, where);

    release_chain(first);
    heap_free(work, work_bytes);
}
