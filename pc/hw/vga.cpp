// The VGA's video memory, DAC and input status register.
//
// The DAC has one write index (port 3C8h) and one read index (port 3C7h). After an index is
// written, successive accesses to the data port 3C9h go through red, green and blue of that entry,
// and after the third the index moves on to the next entry, wrapping from 255 to 0. The DAC keeps
// six bits per component: the top two bits of a written value are lost.
#include "pc/hw/vga.h"
#include "pc/hw/clock.h"
#include "pc/hw/address_space.h"
#include "pc/hw/io_bus.h"
#include "pc/pc_facts.h"
#include <cstring>

namespace {

byte dac[768];
byte write_index = 0, write_component = 0;
byte read_index = 0, read_component = 0;
bool last_index_was_read = false;
byte mode = text_mode_80x25;

void write_p3c7(word, byte value) {
    read_index = value;
    read_component = 0;
    last_index_was_read = true;
}

void write_p3c8(word, byte value) {
    write_index = value;
    write_component = 0;
    last_index_was_read = false;
}

void write_p3c9(word, byte value) {
    dac[write_index * 3 + write_component] = value & 0x3F;
    if (++write_component == 3) {
        write_component = 0;
        ++write_index;
    }
}

byte read_p3c9(word) {
    byte value = dac[read_index * 3 + read_component];
    if (++read_component == 3) {
        read_component = 0;
        ++read_index;
    }
    return value;
}

// 3C7h reads back the DAC state: 3 after a read index was set, 0 after a write index.
byte read_p3c7(word) { return last_index_was_read ? 3 : 0; }
byte read_p3c8(word) { return write_index; }
byte read_p3da(word) { return clock_status_read() ? vertical_retrace_bit : 0; }

} // namespace

void vga_reset() {
    std::memset(dac, 0, sizeof dac);
    write_index = write_component = read_index = read_component = 0;
    last_index_was_read = false;
    mode = text_mode_80x25;
    std::memset(vga_memory(), 0, video_memory_size);
    claim_port(dac_read_index_port, read_p3c7, write_p3c7);
    claim_port(dac_write_index_port, read_p3c8, write_p3c8);
    claim_port(dac_data_port, read_p3c9, write_p3c9);
    claim_port(input_status_port, read_p3da, nullptr);
}

byte* vga_memory() { return pc_memory + linear_address(video_segment, 0); }
const byte* vga_dac() { return dac; }
byte vga_mode() { return mode; }

void vga_set_mode(byte new_mode) {
    mode = new_mode;
    std::memset(vga_memory(), 0, video_memory_size);
}
