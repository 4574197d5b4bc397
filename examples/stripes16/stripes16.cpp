// stripes16: the smallest mode 13h program of the kit's kind, to start one of your own from.
// Diagonal stripes of all 256 colours move one pixel a frame; Left and Right turn them round,
// Escape ends the program. Pixel (x, y) of frame pass n shows colour x + y + shift, where the
// shift moves by one each pass in the direction last chosen.
#include "gfx32/vgahw.h"
#include "platform/cpu.h"
#include "platform/ports.h"
#include "platform/runtime16.h"
#include "units16/kbd16.h"
#include "units16/vga16.h"

int16_t shift = 0;
int16_t step = 1;

const char banner[] = "stripes16 - diagonal stripes, Left and Right turn them\r\n";

// The DAC starts dark: colour n gets red rising and falling over the 256 entries, green in
// four bands and blue against red. Write the first entry's number to port 3C8h, then red, green
// and blue of each entry in turn to 3C9h; the DAC keeps 6 bits of each.
void set_palette() {
    port_out(dac_write_index_port, 0);
    for (int n = 0; n < 256; ++n) {
        byte red = byte(n < 128 ? n / 2 : (255 - n) / 2);
        port_out(dac_data_port, red);
        port_out(dac_data_port, byte((n * 4) & 63));
        port_out(dac_data_port, byte(63 - red));
    }
}

void draw_stripes(word where) {
    for (int16_t y = 0; y < 200; ++y)
        for (int16_t x = 0; x < 320; ++x) put_pixel(x, y, byte(x + y + shift), where);
}

// DOS function 02h, a character at a time: the text on standard output.
void write_line(const char* text) {
    for (int i = 0; text[i] != 0; ++i) {
        regs r{};
        r.ax = make_word(0x02, 0);
        r.dx = byte(text[i]);
        raise_interrupt(0x21, r);
    }
}

int main() {
    enter_graphics_mode();
    set_palette();
    open_virtual_screen();
    install_keyboard();
    do {
        if (key_down[scan_left] != 0) step = -1;
        if (key_down[scan_right] != 0) step = 1;
        shift = int16_t(shift + step);
        draw_stripes(virtual_seg);
        copy_surface(virtual_seg, 0xA000);
        wait_retrace();
    } while (key_down[scan_esc] == 0);
    remove_keyboard();
    close_virtual_screen();
    enter_text_mode();
    write_line(banner);
    halt(0);
}
