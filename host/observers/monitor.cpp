/*
 * Gathers what the monitor panel shows and turns it into lines of text and positions. Hooks
 * registered with the machine count port accesses and keyboard interrupts, while the host reports
 * frames, key bytes and pauses by direct calls. Port counts build up during a frame, and
 * frame_shown moves them into last_ports_, from which monitor_lines reads. The hooks find their
 * monitor through one shared pointer, which attach and detach keep in step with the registration.
 * A rising version number tells a reader that something changed.
 */
#include "host/observers/monitor.h"
#include "host/keys/key_names.h"
#include "pc/watch.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr byte keyboard_vector = 0x09; // IRQ 1 with the PIC's vectors at 08h
constexpr std::uint64_t second_ns = 1'000'000'000u;

// The hooks are plain functions: they reach the one monitor attached through this.
machine_monitor* attached = nullptr;

void count_port(word port, byte, bool write) {
    if (attached) attached->port_accessed(port, write);
}

void count_hardware_interrupt(byte n, watched_address) {
    if (attached) attached->interrupt_taken(n);
}

// The observer registered while a monitor is attached; its port hook is set only while ports
// are counted, so that without the panel no port access calls into the monitor.
machine_watch monitor_watch{.port = nullptr, .hardware_interrupt = count_hardware_interrupt};

std::string hex_byte(byte b) {
    char text[4];
    std::snprintf(text, sizeof text, "%02x", b);
    return text;
}

// The name belongs to the make code, so bit 7 is taken off for the lookup and then picks the sign:
// CDh after a prefix is 4Dh extended, "-right".
std::string key_event_name(byte code, bool extended) {
    std::string_view name = key_name({byte(code & ~break_bit), extended});
    if (name.empty()) return "?";
    return ((code & break_bit) ? "-" : "+") + std::string(name);
}

// Text beyond 95 characters is cut off.
std::string printed(const char* pattern, auto... values) {
    char text[96];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

} // namespace

machine_monitor::machine_monitor() = default;

machine_monitor::~machine_monitor() { detach(); }

void machine_monitor::attach() {
    if (attached == this) return;
    // Another monitor is detached first, so the shared observer is not registered twice.
    if (attached) attached->detach();
    attached = this;
    monitor_watch.port = counting_ports_ ? count_port : nullptr;
    watch_machine(&monitor_watch);
}

void machine_monitor::detach() {
    // The destructor calls this for any monitor; one that is not attached must not switch off the
    // one that is.
    if (attached != this) return;
    unwatch_machine(&monitor_watch);
    monitor_watch.port = nullptr;
    attached = nullptr;
}

void machine_monitor::count_ports(bool on) {
    if (on == counting_ports_) return;
    counting_ports_ = on;
    if (on) {
        // One counter for each of the 65536 values of a word, so a port number can index without a
        // check. Switching counting on or off starts from nothing.
        reads_.assign(0x10000, 0);
        writes_.assign(0x10000, 0);
    } else {
        reads_.clear();
        writes_.clear();
    }
    touched_.clear();
    last_ports_.clear();
    if (attached == this) monitor_watch.port = on ? count_port : nullptr;
    ++version_;
}

void machine_monitor::port_accessed(word port, bool write) {
    if (!counting_ports_) return;
    // Both counters at zero mean the port's first access in this frame, so it enters touched_
    // once. The test must come before the count.
    if (reads_[port] == 0 && writes_[port] == 0) touched_.push_back(port);
    ++(write ? writes_ : reads_)[port];
}

void machine_monitor::interrupt_taken(byte vector) {
    if (vector != keyboard_vector) return;
    ++keyboard_interrupts_;
    ++version_;
}

void machine_monitor::frame_shown(std::uint64_t n, byte mode, const byte* dac,
                                  std::uint64_t now_ns) {
    retrace_ = n;
    mode_ = mode;
    // `dac` must point to 768 bytes, three for each of 256 entries.
    std::memcpy(dac_.data(), dac, dac_.size());
    // The new time goes in before old ones are dropped: its own age is zero, so the loop stops at
    // it and front() never meets an empty queue.
    shown_ns_.push_back(now_ns);
    while (now_ns - shown_ns_.front() > second_ns) shown_ns_.pop_front();
    if (counting_ports_) {
        std::sort(touched_.begin(), touched_.end());
        last_ports_.clear();
        for (word p : touched_) {
            last_ports_.push_back({p, reads_[p], writes_[p]});
            // Just the touched counters are cleared, which spares a walk over all 65536 ports at
            // every frame.
            reads_[p] = writes_[p] = 0;
        }
        touched_.clear();
    }
    ++version_;
}

double machine_monitor::frames_per_second() const {
    if (shown_ns_.size() < 2 || shown_ns_.back() == shown_ns_.front()) return 0;
    // The frames are one more than the gaps between them: 61 frames spread over exactly one second
    // give 60.0. Equal first and last times returned 0 above, which avoids dividing by zero.
    return double(shown_ns_.size() - 1) * double(second_ns) /
           double(shown_ns_.back() - shown_ns_.front());
}

void machine_monitor::add_wire_event(std::uint64_t n, byte code) {
    bool extended = prefix_pending_;
    prefix_pending_ = false;
    wire_.push_back(
        {n, extended ? "e0 " + hex_byte(code) : hex_byte(code), key_event_name(code, extended)});
    if (wire_.size() > wire_kept) wire_.pop_front();
}

void machine_monitor::keys_sent(std::uint64_t n, const std::vector<byte>& bytes) {
    for (byte b : bytes) {
        // The pending prefix outlives the call, so its code may come with a later retrace. A
        // second E0h straight after the first is taken as a code and shows as "?".
        if (b == extended_prefix && !prefix_pending_) {
            prefix_pending_ = true;
            continue;
        }
        add_wire_event(n, b);
    }
    if (!bytes.empty()) ++version_;
}

void machine_monitor::set_paused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    ++version_;
}

monitor_text monitor_lines(const machine_monitor& m, std::optional<int> hovered) {
    monitor_text t;
    t.above.push_back(printed("retrace %llu  %s", static_cast<unsigned long long>(m.retrace()),
                              m.paused()
                                  ? "PAUSED (F10 steps)"
                                  : printed("%.1f frames/s", m.frames_per_second()).c_str()));
    if (m.mode() == 0x13) t.above.push_back("mode 13h  320x200, 256 colours");
    else if (m.mode() == 0x03) t.above.push_back("mode 03h  text, shown on standard output");
    else t.above.push_back(printed("mode %02Xh", m.mode()));
    if (hovered && *hovered >= 0 && *hovered < 256) {
        // Entry 5 has its red, green and blue at bytes 15, 16 and 17.
        const byte* c = m.dac().data() + 3 * *hovered;
        t.above.push_back(printed("DAC %3d (%02Xh): red %2u green %2u blue %2u", *hovered, *hovered,
                                  c[0], c[1], c[2]));
    } else {
        t.above.push_back("DAC (point at an entry)");
    }

    t.below.push_back(printed("keyboard: %llu interrupts",
                              static_cast<unsigned long long>(m.keyboard_interrupts())));
    for (const wire_event& e : m.wire()) {
        t.below.push_back(printed("  %8llu  %-6s %s", static_cast<unsigned long long>(e.retrace),
                                  e.bytes.c_str(), e.name.c_str()));
    }
    std::uint64_t accesses = 0;
    for (const port_count& p : m.last_frame_ports()) accesses += p.reads + p.writes;
    t.below.push_back(
        printed("ports, last frame: %llu accesses", static_cast<unsigned long long>(accesses)));
    for (const port_count& p : m.last_frame_ports()) {
        t.below.push_back(printed("  %04Xh  %7u reads  %7u writes", p.port, p.reads, p.writes));
    }
    return t;
}

// With height 400 and lines of 16, grid_y is 8 + 48 + 4 = 60 and 206 pixels are reserved. The
// height leaves (400 - 60 - 206) / 16 = 8 for a swatch, less than the 23 the width allows. The
// lines below then start at 60 + 128 + 6 = 194, and 12 of them fit.
monitor_layout layout_monitor(int height, int line_height) {
    monitor_layout l{};
    l.margin = 8;
    l.line_height = std::max(1, line_height);
    l.grid_x = l.margin;
    l.grid_y = l.margin + monitor_lines_above * l.line_height + 4;
    // Room below for the keyboard's lines at least; the swatches take the rest.
    int reserved = 12 * l.line_height + l.margin + 6;
    int fit = std::min((height - l.grid_y - reserved) / 16,
                       (monitor_panel_width - 2 * l.margin) / 16);
    // In a very low panel the swatch stays at 4 pixels, even if that takes room from the lines
    // below.
    l.swatch = std::clamp(fit, 4, 22);
    l.below_y = l.grid_y + 16 * l.swatch + 6;
    l.lines_below = std::max(0, (height - l.margin - l.below_y) / l.line_height);
    return l;
}

std::optional<int> dac_entry_at(const monitor_layout& l, int x, int y) {
    int dx = x - l.grid_x, dy = y - l.grid_y;
    // Negative distances must be refused before dividing, as -3 / 22 is 0 and would hit the first
    // row or column.
    if (dx < 0 || dy < 0 || dx >= 16 * l.swatch || dy >= 16 * l.swatch) return std::nullopt;
    // With swatches of 22, dx = 50 and dy = 25 give column 2 of row 1, entry 18.
    return dy / l.swatch * 16 + dx / l.swatch;
}
