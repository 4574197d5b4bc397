// The video BIOS, interrupt 10h. It reaches the DAC through the ports, as a program does.
#include "pc/bios/video_bios.h"
#include "pc/hw/code_registry.h"
#include "pc/hw/cpu.h"
#include "pc/hw/address_space.h"
#include "pc/hw/io_bus.h"
#include "pc/pc_facts.h"
#include "pc/hw/vga.h"
#include <algorithm>
#include <vector>

namespace {

constexpr byte set_mode = 0x00;
constexpr word set_dac_block = 0x1012;
constexpr byte keep_memory_bit = 0x80; // AL bit 7: set the mode without clearing video memory

void set_video_mode(regs& r) {
    byte requested = low_byte(r.ax);
    byte mode = requested & ~keep_memory_bit;
    if (mode != text_mode_80x25 && mode != graphics_mode_320x200)
        return; // modes this VGA does not offer
    if (requested & keep_memory_bit) {
        std::vector<byte> saved(vga_memory(), vga_memory() + video_memory_size);
        vga_set_mode(mode);
        std::copy(saved.begin(), saved.end(), vga_memory());
    } else {
        vga_set_mode(mode);
    }
}

// BX = first entry, CX = number of entries, ES:DX = CX * 3 bytes of red, green, blue.
void load_dac_block(regs& r) {
    const byte* table = memory_block(r.es, r.dx, dword(r.cx) * 3);
    if (!table) return;
    port_out(dac_write_index_port, low_byte(r.bx));
    for (dword i = 0; i < dword(r.cx) * 3; ++i) port_out(dac_data_port, table[i]);
}

void video_bios() {
    regs& r = service_regs();
    if (high_byte(r.ax) == set_mode) set_video_mode(r);
    else if (r.ax == set_dac_block) load_dac_block(r);
}

} // namespace

void video_bios_install() {
    place_code(video_bios_entry, video_bios);
    set_vector(0x10, video_bios_entry);
}
