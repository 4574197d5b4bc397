// The window's monitor: what the panel beside the frame shows of the machine. The DAC, the key
// bytes on the keyboard wire with their key names, the keyboard interrupts taken, the retrace
// number and the frames shown per second of host time, the video mode, and the port accesses of
// the last frame counted by port.
//
// The statistics come from the host's own calls (the frame shown, the key bytes handed to the
// PC) and from an observer of the machine (pc/watch.h) that only counts: the program sees
// nothing of it. Port accesses are counted only while the panel is shown, so a window without
// the panel pays nothing for them. Nothing here knows of SDL; the window draws the lines and the
// swatches where monitor_layout puts them.
#pragma once
#include "platform/types.h"
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

struct port_count {
    word port;
    std::uint32_t reads, writes;
    bool operator==(const port_count&) const = default;
};

// A key event on the wire: its bytes (an E0h prefix with the code it goes with) and the key's
// name as a key script writes it ("+right", "-esc"); "?" for a code no key of the table sends.
struct wire_event {
    std::uint64_t retrace;
    std::string bytes; // "e0 4d"
    std::string name;
    bool operator==(const wire_event&) const = default;
};

class machine_monitor {
public:
    static constexpr std::size_t wire_kept = 8; // the last key events kept

    machine_monitor();
    ~machine_monitor();
    machine_monitor(const machine_monitor&) = delete;
    machine_monitor& operator=(const machine_monitor&) = delete;

    // Observing the machine: keyboard interrupts from attach on, port accesses while
    // count_ports is on. One monitor at a time can be attached.
    void attach();
    void detach();
    void count_ports(bool on);
    bool counting_ports() const { return counting_ports_; }

    // At the start of retrace n: the frame shown in `mode` with `dac`, at host real time now_ns.
    // The port accesses counted since the previous retrace start become the last frame's.
    void frame_shown(std::uint64_t n, byte mode, const byte* dac, std::uint64_t now_ns);
    // The key bytes handed to the PC at retrace n, in order.
    void keys_sent(std::uint64_t n, const std::vector<byte>& bytes);
    void set_paused(bool paused);

    // What the observer hears; public for the tests.
    void port_accessed(word port, bool write);
    void interrupt_taken(byte vector);

    std::uint64_t retrace() const { return retrace_; }
    byte mode() const { return mode_; }
    const std::array<byte, 768>& dac() const { return dac_; }
    // Frames shown in the last second of host time, per second; 0 before two frames.
    double frames_per_second() const;
    std::uint64_t keyboard_interrupts() const { return keyboard_interrupts_; }
    const std::deque<wire_event>& wire() const { return wire_; }
    // Ordered by port.
    const std::vector<port_count>& last_frame_ports() const { return last_ports_; }
    bool paused() const { return paused_; }
    // Changes whenever anything above does.
    std::uint64_t version() const { return version_; }

private:
    void add_wire_event(std::uint64_t n, byte code);

    std::uint64_t retrace_ = 0;
    byte mode_ = 0;
    std::array<byte, 768> dac_{};
    std::deque<std::uint64_t> shown_ns_; // the times of the frames of the last second
    std::uint64_t keyboard_interrupts_ = 0;
    std::deque<wire_event> wire_;
    bool prefix_pending_ = false; // an E0h byte came and its code not yet
    bool counting_ports_ = false;
    std::vector<std::uint32_t> reads_, writes_; // per port, this frame (while counting)
    std::vector<word> touched_;                 // the ports accessed this frame
    std::vector<port_count> last_ports_;
    bool paused_ = false;
    std::uint64_t version_ = 0;
};

// The panel's text: above the DAC swatches and below them. `hovered`: the DAC entry under
// the mouse.
struct monitor_text {
    std::vector<std::string> above, below;
};
monitor_text monitor_lines(const machine_monitor& m, std::optional<int> hovered);

// Where things stand in a panel of panel_width x height pixels, for text lines
// `line_height` pixels high: the lines above, the 16x16 swatches (entry i at row i / 16, column
// i % 16), then the lines below as many as fit.
struct monitor_layout {
    int margin, line_height;
    int grid_x, grid_y, swatch; // swatch: the side of a swatch, a pixel of gap included
    int below_y;                // the first line under the swatches
    int lines_below;            // how many lines fit there
};
constexpr int monitor_panel_width = 384;
constexpr int monitor_lines_above = 3;
monitor_layout layout_monitor(int height, int line_height);
// The DAC entry whose swatch holds panel pixel (x, y), if any.
std::optional<int> dac_entry_at(const monitor_layout& l, int x, int y);
