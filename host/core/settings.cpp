/*
 * Turns the text that a lookup function returns for each variable into checked host settings, then
 * copies the machine's share out of them. Unset values take a default, and a value that does not
 * parse or is out of range throws with the variable, the text and the rule. The display is settled
 * first, because it decides under which name later errors report a setting.
 */
#include "host/core/settings.h"
#include "host/core/host_error.h"
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

struct reader {
    environment_lookup lookup;
    void* context;
    bool page = false; // the web page's: it names the settings it passes as its address does

    const char* label(const char* name) const {
        if (page && std::strcmp(name, "VGAKIT_FRAMES") == 0) return "frames";
        return name;
    }

    std::string text(const char* name) const {
        // Null and the empty string both come out empty, which the parsers below take as unset.
        const char* value = lookup(name, context);
        return value ? std::string(value) : std::string();
    }
};

[[noreturn]] void bad_value(const char* name, const std::string& value, const std::string& rule) {
    throw host_error(std::string(name) + "='" + value + "': " + rule);
}

// Decimal digits only, their value at most `high`; false otherwise (also for none).
bool whole_number(const std::string& digits, std::uint64_t high, std::uint64_t& n) {
    n = 0;
    if (digits.empty()) return false;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + std::uint64_t(c - '0');
        // Checking after every digit keeps n at or below `high` before the next multiplication, so
        // a long string of digits fails early instead of wrapping round. With high 640, "6400"
        // passes 6, 64 and 640, then fails at 6400.
        if (n > high) return false;
    }
    return true;
}

// A decimal whole number within [low, high]; `fallback` when unset.
std::uint64_t number(const reader& r, const char* name, std::uint64_t low, std::uint64_t high,
                     std::uint64_t fallback) {
    std::string value = r.text(name);
    // The fallback is returned without a range check, so a caller may pass one outside [low, high]
    // to mean unset.
    if (value.empty()) return fallback;
    std::string rule = "must be a whole number from " + std::to_string(low) + " to " +
                       std::to_string(high);
    std::uint64_t n = 0;
    if (!whole_number(value, high, n) || n < low) bad_value(r.label(name), value, rule);
    return n;
}

// A size in bytes, with K, M or G for KiB, MiB or GiB, within [low, high].
std::uint64_t size(const reader& r, const char* name, std::uint64_t low, std::uint64_t high,
                   std::uint64_t fallback) {
    std::string value = r.text(name);
    if (value.empty()) return fallback;
    // The limits are written out here, not built from `low` and `high`: they must change together
    // with the caller's.
    const std::string rule = "must be a size in bytes from 1K to 1024G (a whole number, "
                             "optionally followed by K, M or G for KiB, MiB or GiB)";
    std::string digits = value;
    unsigned shift = 0;
    switch (value.back()) {
    case 'K':
    case 'k': shift = 10; break;
    case 'M':
    case 'm': shift = 20; break;
    case 'G':
    case 'g': shift = 30; break;
    default: break;
    }
    if (shift) digits.pop_back();
    std::uint64_t n = 0;
    // The limit is scaled down before parsing, so the shift below cannot pass `high` or overflow.
    // With high 2^40, G allows up to 2^40 >> 30 = 1024: "1024G" is taken and "1025G" refused. A
    // lone "K" leaves no digits and is refused too.
    if (!whole_number(digits, high >> shift, n)) bad_value(r.label(name), value, rule);
    n <<= shift;
    // The lower limit applies to bytes, so it is tested after scaling: with low 1024, "1K" passes
    // and "1023" does not.
    if (n < low) bad_value(r.label(name), value, rule);
    return n;
}

bool flag(const reader& r, const char* name) {
    std::string value = r.text(name);
    if (value.empty() || value == "0") return false;
    if (value == "1") return true;
    bad_value(r.label(name), value, "must be 0 or 1");
}

display_kind display(const reader& r, bool window_available) {
    std::string value = r.text("VGAKIT_DISPLAY");
    bool have_display = !r.text("DISPLAY").empty() || !r.text("WAYLAND_DISPLAY").empty();
    if (value.empty()) {
        // Unset never fails: without a window backend or a display it falls back to headless,
        // while an explicit "window" throws in those cases.
        return window_available && have_display ? display_kind::window : display_kind::headless;
    }
    if (value == "headless") return display_kind::headless;
    if (value == "page") return display_kind::page; // the web build's page sets it
    if (value != "window") bad_value("VGAKIT_DISPLAY", value, "must be window or headless");
    if (!window_available) {
        throw host_error("VGAKIT_DISPLAY=window: this program was built without a window");
    }
    if (!have_display) {
        throw host_error("VGAKIT_DISPLAY=window: no display (DISPLAY is not set); headless runs "
                         "use VGAKIT_DISPLAY=headless");
    }
    return display_kind::window;
}

void refusals(const reader& r, host_settings& s) {
    std::string value = r.text("VGAKIT_REFUSE");
    if (value.empty()) return;
    std::size_t start = 0;
    for (;;) {
        // The last item has no comma after it, so find gives npos and min turns that into the end
        // of the text. In "segment-limit,interrupt-hook" the items are [0, 13) and [14, 28), and
        // the end at 28 stops the loop. An empty item, as after a trailing comma, is refused.
        std::size_t end = std::min(value.find(',', start), value.size());
        std::string item = value.substr(start, end - start);
        if (item == "segment-limit") s.refuse_segment_limit = true;
        else if (item == "interrupt-hook") s.refuse_interrupt_hook = true;
        else bad_value("VGAKIT_REFUSE", value, "a comma list of segment-limit, interrupt-hook");
        if (end == value.size()) return;
        start = end + 1;
    }
}

} // namespace

host_settings read_settings(environment_lookup lookup, void* context, bool window_available) {
    reader r{lookup, context};
    host_settings s;
    s.display = display(r, window_available);
    // Set before the numbers are read, so that a bad frame count on the page is reported as
    // "frames".
    r.page = s.display == display_kind::page;
    s.key_script = r.text("VGAKIT_KEYS");
    s.key_script_name = r.page ? "keys=" : s.key_script;
    s.capture_dir = r.text("VGAKIT_CAPTURE");
    s.png_dir = r.text("VGAKIT_PNG");
    s.gif_file = r.text("VGAKIT_GIF");
    s.key_log = r.text("VGAKIT_KEY_LOG");
    s.frame_log = r.text("VGAKIT_FRAME_LOG");
    s.dos_folder = r.text("VGAKIT_DOS_FOLDER");
    s.trace = r.text("VGAKIT_TRACE");
    s.trace_limit = size(r, "VGAKIT_TRACE_LIMIT", 1u << 10, std::uint64_t(1) << 40, s.trace_limit);
    s.scale = unsigned(number(r, "VGAKIT_SCALE", 1, 10, 3));
    s.fullscreen = flag(r, "VGAKIT_FULLSCREEN");
    // The fallback 0 lies below the range on purpose: unset means no limit, but an explicit "0" is
    // refused.
    s.frames = unsigned(number(r, "VGAKIT_FRAMES", 1, 4'294'967'295u, 0));
    s.conventional_kb = unsigned(number(r, "VGAKIT_CONVENTIONAL_KB", 64, 640, 640));
    // Counted in KiB: the default 64 << 10 is 65536 KiB, or 64 MiB, and the most is 1 GiB. Zero is
    // accepted here.
    std::uint64_t dpmi_kb = number(r, "VGAKIT_DPMI_MEMORY_KB", 0, 1u << 20, 64u << 10);
    s.dpmi_memory_bytes = std::size_t(dpmi_kb) << 10;
    refusals(r, s);
    return s;
}

machine_settings to_machine_settings(const host_settings& s, cpu_mode mode) {
    machine_settings m;
    m.mode = mode;
    m.conventional_kb = s.conventional_kb;
    m.dpmi_memory_bytes = s.dpmi_memory_bytes;
    m.stop_after_retraces = s.frames;
    // The page's address names it as frames=N.
    m.stop_after_setting = s.display == display_kind::page ? "frames=" + std::to_string(s.frames)
                                                           : "VGAKIT_FRAMES";
    m.refuse_segment_limit = s.refuse_segment_limit;
    m.refuse_interrupt_hook = s.refuse_interrupt_hook;
    return m;
}
