// The VGA seen through its ports: the DAC's index state machine and the video BIOS.
#include "tests/support/machine_fixture.h"
#include "pc/pc_facts.h"
#include "pc/hw/cpu.h"
#include "pc/hw/address_space.h"
#include "pc/hw/io_bus.h"
#include "pc/hw/vga.h"
#include <vector>

using vga_test = machine_test;

TEST_F(vga_test, dac_write_index_takes_three_components_then_moves_on) {
    port_out(dac_write_index_port, 255);
    for (byte v : {1, 2, 3, 4, 5, 6}) port_out(dac_data_port, v);
    const byte* dac = vga_dac();
    // Each entry takes three bytes, so entry 255 starts at 255 * 3 = 765.
    EXPECT_EQ((std::vector<byte>{dac[765], dac[766], dac[767]}), (std::vector<byte>{1, 2, 3}));
    // After entry 255 the index wraps to entry 0.
    EXPECT_EQ((std::vector<byte>{dac[0], dac[1], dac[2]}), (std::vector<byte>{4, 5, 6}));
}

TEST_F(vga_test, dac_keeps_six_bits_and_reads_back_through_the_read_index) {
    port_out(dac_write_index_port, 7);
    // Six bytes fill entries 7 and 8. Only the low six bits stay: 40h becomes 0, FFh becomes 3Fh
    // and 81h becomes 1.
    for (byte v : {0x3F, 0x40, 0xFF, 0x81, 0x02, 0x03}) port_out(dac_data_port, v);
    port_trace_start();
    port_out(dac_read_index_port, 7);
    std::vector<byte> read;
    for (int i = 0; i < 6; ++i) read.push_back(port_in(dac_data_port));
    EXPECT_EQ(read, (std::vector<byte>{0x3F, 0x00, 0x3F, 0x01, 0x02, 0x03}));
    std::vector<port_access> trace = port_trace_stop();
    // Tracing began after the writes, so it holds one index write and six data reads.
    ASSERT_EQ(trace.size(), 7u);
    EXPECT_EQ(trace[0], (port_access{dac_read_index_port, 7, true}));
    EXPECT_EQ(trace[1], (port_access{dac_data_port, 0x3F, false}));
    EXPECT_EQ(trace[6], (port_access{dac_data_port, 0x03, false}));
}

TEST_F(vga_test, a_new_index_restarts_the_component_count) {
    port_out(dac_write_index_port, 1);
    port_out(dac_data_port, 9); // red of entry 1 only
    port_out(dac_write_index_port, 2);
    // The 10 must land at byte 6, the red of entry 2. Had the count carried on from the unfinished
    // entry 1, it would not start entry 2 at red.
    port_out(dac_data_port, 10);
    EXPECT_EQ(vga_dac()[3], 9);
    EXPECT_EQ(vga_dac()[4], 0);
    EXPECT_EQ(vga_dac()[6], 10);
}

TEST_F(vga_test, bios_mode_set_clears_video_memory_and_keeps_it_with_bit_7) {
    poke_byte(video_segment, 1234, 0x55);
    regs r{};
    r.ax = 0x0013;
    raise_interrupt(0x10, r);
    EXPECT_EQ(vga_mode(), graphics_mode_320x200);
    EXPECT_EQ(peek_byte(video_segment, 1234), 0);
    // The first mode set cleared this byte, so it is written again before the second one is tried.
    poke_byte(video_segment, 1234, 0x55);
    // 83h is mode 3 with bit 7 set, which changes the mode but skips the clearing.
    r.ax = 0x0083;
    raise_interrupt(0x10, r);
    EXPECT_EQ(vga_mode(), text_mode_80x25);
    EXPECT_EQ(peek_byte(video_segment, 1234), 0x55);
}

TEST_F(vga_test, bios_loads_a_dac_block_from_es_dx_through_the_ports) {
    for (int i = 0; i < 6; ++i) poke_byte(0x2000, word(0x10 + i), byte(50 + i));
    regs r{};
    r.ax = 0x1012;
    // Loads two entries from 254 on, the last six bytes of the table, 762 to 767.
    r.bx = 254;
    r.cx = 2;
    r.es = 0x2000;
    r.dx = 0x10;
    port_trace_start();
    raise_interrupt(0x10, r);
    std::vector<port_access> trace = port_trace_stop();
    // One index write and 2 * 3 data writes: the index is set once and then advances by itself
    // from 254 to 255.
    ASSERT_EQ(trace.size(), 7u);
    EXPECT_EQ(trace[0], (port_access{dac_write_index_port, 254, true}));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(vga_dac()[254 * 3 + i], 50 + i);
}
