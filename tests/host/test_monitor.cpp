// The window monitor's statistics: the keyboard wire decoded into key events, ports counted per
// frame through the machine's observer list, keyboard interrupts, frames per second, the panel's
// lines and where its swatches stand.
#include "host/observers/monitor.h"
#include "pc/hw/clock.h"
#include "pc/watch.h"
#include <gtest/gtest.h>

namespace {

std::vector<byte> dac_with(int entry, byte r, byte g, byte b) {
    std::vector<byte> dac(768, 0);
    dac[std::size_t(3 * entry)] = r;
    dac[std::size_t(3 * entry + 1)] = g;
    dac[std::size_t(3 * entry + 2)] = b;
    return dac;
}

TEST(Monitor, KeyWireNamesEventsAcrossRetracesAndKeepsTheLast) {
    machine_monitor m;
    m.keys_sent(5, {0xE0, 0x4D, 0x1E});
    m.keys_sent(6, {0xE0}); // the prefix at one retrace, its code at the next
    m.keys_sent(7, {0xCD, 0x9E, 0x7F, 0x47, 0xE0, 0x47});
    std::vector<wire_event> want = {
        {5, "e0 4d", "+right"}, {5, "1e", "+a"},   {7, "e0 cd", "-right"}, {7, "9e", "-a"},
        {7, "7f", "?"},         {7, "47", "+kp7"}, {7, "e0 47", "+home"},
    };
    EXPECT_EQ(std::vector<wire_event>(m.wire().begin(), m.wire().end()), want);

    std::uint64_t before = m.version();
    m.keys_sent(8, {0x01, 0x81});
    EXPECT_NE(m.version(), before);
    ASSERT_EQ(m.wire().size(), machine_monitor::wire_kept);
    EXPECT_EQ(m.wire().front(), (wire_event{5, "1e", "+a"}));
    EXPECT_EQ(m.wire().back(), (wire_event{8, "81", "-esc"}));
}

// Through the machine's own observer list, as the devices call it.
TEST(Monitor, CountsPortsPerFrameOnlyWhileAskedAndKeyboardInterrupts) {
    machine_monitor m;
    m.attach();
    std::vector<byte> dac(768, 0);
    watched_port(0x3DA, 0, false); // not counting yet
    m.count_ports(true);
    for (int i = 0; i < 3; ++i) watched_port(0x3C9, 7, true);
    watched_port(0x3DA, 8, false);
    watched_port(0x60, 0x1E, false);
    watched_port(0x20, 0x20, true);
    watched_hardware_interrupt(0x09, {false, 0xF000, 0xE987});
    watched_hardware_interrupt(0x08, {false, 0xF000, 0xFEA5}); // the timer's: not counted
    watched_hardware_interrupt(0x09, {true, 0x0008, 0x1000});
    EXPECT_TRUE(m.last_frame_ports().empty()); // the frame under way is not shown yet
    m.frame_shown(10, 0x13, dac.data(), 0);
    std::vector<port_count> want = {{0x20, 0, 1}, {0x60, 1, 0}, {0x3C9, 0, 3}, {0x3DA, 1, 0}};
    EXPECT_EQ(m.last_frame_ports(), want);
    EXPECT_EQ(m.keyboard_interrupts(), 2u);

    watched_port(0x3DA, 0, false);
    m.frame_shown(11, 0x13, dac.data(), 1);
    EXPECT_EQ(m.last_frame_ports(), (std::vector<port_count>{{0x3DA, 1, 0}}));

    m.count_ports(false);
    watched_port(0x3DA, 0, false);
    m.frame_shown(12, 0x13, dac.data(), 2);
    EXPECT_TRUE(m.last_frame_ports().empty());

    m.detach();
    watched_hardware_interrupt(0x09, {false, 0xF000, 0xE987});
    EXPECT_EQ(m.keyboard_interrupts(), 2u);
}

TEST(Monitor, FramesPerSecondOverTheLastSecondOfHostTime) {
    machine_monitor m;
    std::vector<byte> dac(768, 0);
    EXPECT_EQ(m.frames_per_second(), 0);
    std::uint64_t t = 0;
    for (std::uint64_t n = 1; n <= 200; ++n, t += frame_period_ns)
        m.frame_shown(n, 0x13, dac.data(), t);
    EXPECT_NEAR(m.frames_per_second(), 70.086, 0.01);
    // Half the rate from now on: after a second only the slow frames count.
    for (std::uint64_t n = 201; n <= 300; ++n, t += 2 * frame_period_ns)
        m.frame_shown(n, 0x13, dac.data(), t);
    EXPECT_NEAR(m.frames_per_second(), 35.043, 0.01);
}

TEST(Monitor, PanelLinesShowTheStateAndTheEntryUnderTheMouse) {
    machine_monitor m;
    std::vector<byte> dac = dac_with(42, 63, 32, 0);
    m.frame_shown(1234, 0x13, dac.data(), 0);
    m.frame_shown(1235, 0x13, dac.data(), frame_period_ns);
    m.keys_sent(1235, {0xE0, 0x48});
    monitor_text t = monitor_lines(m, 42);
    ASSERT_EQ(t.above.size(), std::size_t(monitor_lines_above));
    EXPECT_EQ(t.above[0], "retrace 1235  70.1 frames/s");
    EXPECT_EQ(t.above[1], "mode 13h  320x200, 256 colours");
    EXPECT_EQ(t.above[2], "DAC  42 (2Ah): red 63 green 32 blue  0");
    EXPECT_EQ(t.below[0], "keyboard: 0 interrupts");
    EXPECT_EQ(t.below[1], "      1235  e0 48  +up");

    m.set_paused(true);
    m.frame_shown(1236, 0x03, dac.data(), 2 * frame_period_ns);
    t = monitor_lines(m, std::nullopt);
    EXPECT_EQ(t.above[0], "retrace 1236  PAUSED (F10 steps)");
    EXPECT_EQ(t.above[1], "mode 03h  text, shown on standard output");
    EXPECT_EQ(t.above[2], "DAC (point at an entry)");
}

TEST(Monitor, SwatchesFitThePanelAndMapPointsToEntries) {
    for (int height : {200, 240, 480, 720, 1080, 2000}) {
        SCOPED_TRACE(height);
        monitor_layout l = layout_monitor(height, 15);
        EXPECT_LE(l.grid_x + 16 * l.swatch, monitor_panel_width - l.margin);
        EXPECT_GE(l.grid_y, monitor_lines_above * 15);
        EXPECT_GE(l.below_y, l.grid_y + 16 * l.swatch);
        EXPECT_LE(l.below_y + l.lines_below * l.line_height, height);
        // Every swatch's corners name it; just outside the grid names none.
        for (int i = 0; i < 256; i += 17) {
            int x = l.grid_x + i % 16 * l.swatch, y = l.grid_y + i / 16 * l.swatch;
            EXPECT_EQ(dac_entry_at(l, x, y), i);
            EXPECT_EQ(dac_entry_at(l, x + l.swatch - 1, y + l.swatch - 1), i);
        }
        EXPECT_EQ(dac_entry_at(l, l.grid_x - 1, l.grid_y), std::nullopt);
        EXPECT_EQ(dac_entry_at(l, l.grid_x, l.grid_y + 16 * l.swatch), std::nullopt);
        EXPECT_EQ(dac_entry_at(l, l.grid_x + 16 * l.swatch, l.grid_y), std::nullopt);
    }
    // From a window 480 pixels high on, the swatches leave room for a dozen lines below them.
    for (int height : {480, 720, 1080}) EXPECT_GE(layout_monitor(height, 15).lines_below, 12);
}

} // namespace
