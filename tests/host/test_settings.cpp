/*
 * Feeds made-up environments to read_settings and checks the host_settings it returns, the
 * machine_settings that to_machine_settings derives from them, and the messages of refused values.
 * Each case is a map of variables which read passes on through the lookup callback, so the
 * process's real environment plays no part in what lookup answers. error_of wraps read for the
 * refusals and turns a host_error into its text. The tests share no state: each read gets its own
 * copy of the map.
 */
#include "host/core/host_error.h"
#include "host/core/settings.h"
#include <gtest/gtest.h>
#include <map>

namespace {

using environment = std::map<std::string, std::string>;

// A variable missing from the map gives null, one set to nothing gives an empty string, so a test
// can tell the two apart. The returned pointer is into the map's own string and holds only while
// that map lives.
const char* lookup(const char* name, void* context) {
    const auto& env = *static_cast<const environment*>(context);
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
}

// `env` is taken by value so that tests can pass a braced list; its address is the context lookup
// casts back, and the copy lives until read_settings has returned. `window_available` stands for a
// build that can open a window.
host_settings read(environment env, bool window_available = true) {
    return read_settings(lookup, &env, window_available);
}

// The message of the host_error that reading `env` throws, or "" when it does not throw.
std::string error_of(environment env, bool window_available = true) {
    // Only host_error is turned into text; an exception of another type leaves this function and
    // fails the test.
    try {
        read(env, window_available);
    } catch (const host_error& e) {
        return e.what();
    }
    return "";
}

TEST(Settings, DefaultsWithNothingSet) {
    host_settings s = read({});
    EXPECT_EQ(s.display, display_kind::headless);
    EXPECT_EQ(s.scale, 3u);
    EXPECT_FALSE(s.fullscreen);
    EXPECT_EQ(s.frames, 0u);
    EXPECT_TRUE(s.key_script.empty() && s.capture_dir.empty() && s.png_dir.empty());
    EXPECT_TRUE(s.trace.empty());
    EXPECT_EQ(s.trace_limit, std::uint64_t(64) << 20);
    machine_settings m = to_machine_settings(s, cpu_mode::protected_mode);
    EXPECT_EQ(m.mode, cpu_mode::protected_mode);
    EXPECT_EQ(m.conventional_kb, 640u);
    EXPECT_EQ(m.dpmi_memory_bytes, std::size_t(64) << 20);
    // 0 here can only come from the variable being unset, since VGAKIT_FRAMES=0 is itself refused.
    EXPECT_EQ(m.stop_after_retraces, 0u);
    EXPECT_FALSE(m.refuse_segment_limit || m.refuse_interrupt_hook);
}

TEST(Settings, DisplayDefaultsToAWindowOnlyWhereOneCanOpen) {
    EXPECT_EQ(read({{"DISPLAY", ":3"}}).display, display_kind::window);
    // The same display, but no window can be opened: the default falls back to headless instead of
    // throwing.
    EXPECT_EQ(read({{"DISPLAY", ":3"}}, false).display, display_kind::headless);
    // An empty DISPLAY counts as no display.
    EXPECT_EQ(read({{"DISPLAY", ""}}).display, display_kind::headless);
    EXPECT_EQ(read({{"DISPLAY", ":3"}, {"VGAKIT_DISPLAY", "headless"}}).display,
              display_kind::headless);
    host_settings w = read({{"DISPLAY", ":3"}, {"VGAKIT_DISPLAY", "window"}});
    EXPECT_EQ(w.display, display_kind::window);
    // WAYLAND_DISPLAY alone is enough for a window that is asked for; DISPLAY need not be set.
    EXPECT_EQ(read({{"WAYLAND_DISPLAY", "wayland-0"}, {"VGAKIT_DISPLAY", "window"}}).display,
              display_kind::window);
    // A window asked for with no display to open it on: the line says how to run headless.
    EXPECT_EQ(error_of({{"VGAKIT_DISPLAY", "window"}}),
              "VGAKIT_DISPLAY=window: no display (DISPLAY is not set); headless runs use "
              "VGAKIT_DISPLAY=headless");
}

// The web build's page asks for itself, whatever $DISPLAY says, and its messages name the
// settings it passes as its address does: frames=, keys=.
TEST(Settings, ThePageAsksForItself) {
    // Neither a display nor a window is available here, and the page is accepted all the same.
    host_settings p = read({{"VGAKIT_DISPLAY", "page"}}, false);
    EXPECT_EQ(p.display, display_kind::page);
    EXPECT_EQ(error_of({{"VGAKIT_DISPLAY", "page"}, {"VGAKIT_FRAMES", "ten"}}, false),
              "frames='ten': must be a whole number from 1 to 4294967295");
    host_settings s =
        read({{"VGAKIT_DISPLAY", "page"}, {"VGAKIT_FRAMES", "20"}, {"VGAKIT_KEYS", "/page/k"}});
    EXPECT_EQ(s.key_script, "/page/k");
    // The script's path stays as given; only the name used for it changes to the page's setting.
    EXPECT_EQ(s.key_script_name, "keys=");
    EXPECT_EQ(to_machine_settings(s, cpu_mode::real_mode).stop_after_setting, "frames=20");
    // Outside the page the script is named by its own path, and the frame limit by its variable
    // without the value.
    host_settings native = read({{"VGAKIT_FRAMES", "20"}, {"VGAKIT_KEYS", "k.txt"}});
    EXPECT_EQ(native.key_script_name, "k.txt");
    EXPECT_EQ(to_machine_settings(native, cpu_mode::real_mode).stop_after_setting, "VGAKIT_FRAMES");
}

TEST(Settings, ValuesReachTheMachine) {
    host_settings s = read({{"VGAKIT_FRAMES", "250"},
                            {"VGAKIT_CONVENTIONAL_KB", "64"},
                            {"VGAKIT_DPMI_MEMORY_KB", "100"},
                            {"VGAKIT_REFUSE", "interrupt-hook,segment-limit"},
                            {"VGAKIT_SCALE", "1"},
                            {"VGAKIT_FULLSCREEN", "1"},
                            {"VGAKIT_KEYS", "k.txt"},
                            {"VGAKIT_CAPTURE", "cap"},
                            {"VGAKIT_PNG", "png"},
                            {"VGAKIT_GIF", "run.gif"},
                            {"VGAKIT_KEY_LOG", "keys.log"},
                            {"VGAKIT_FRAME_LOG", "frames.log"}});
    machine_settings m = to_machine_settings(s, cpu_mode::real_mode);
    EXPECT_EQ(m.stop_after_retraces, 250u);
    EXPECT_EQ(m.conventional_kb, 64u);
    // The variable counts KiB and the machine bytes: 100 becomes 102400.
    EXPECT_EQ(m.dpmi_memory_bytes, 100u * 1024);
    EXPECT_TRUE(m.refuse_segment_limit);
    EXPECT_TRUE(m.refuse_interrupt_hook);
    EXPECT_EQ(s.scale, 1u);
    EXPECT_TRUE(s.fullscreen);
    EXPECT_EQ(s.key_script, "k.txt");
    EXPECT_EQ(s.capture_dir, "cap");
    EXPECT_EQ(s.png_dir, "png");
    EXPECT_EQ(s.gif_file, "run.gif");
    EXPECT_EQ(s.key_log, "keys.log");
    EXPECT_EQ(s.frame_log, "frames.log");
    // Each refusal can be asked for alone, and naming one leaves the other off.
    EXPECT_TRUE(read({{"VGAKIT_REFUSE", "segment-limit"}}).refuse_segment_limit);
    EXPECT_FALSE(read({{"VGAKIT_REFUSE", "segment-limit"}}).refuse_interrupt_hook);
    // The largest 32-bit value is still accepted; one more, 4294967296, is among the refused
    // values below.
    EXPECT_EQ(read({{"VGAKIT_FRAMES", "4294967295"}}).frames, 4294967295u);
    EXPECT_EQ(read({{"VGAKIT_CONVENTIONAL_KB", "640"}}).conventional_kb, 640u);
    EXPECT_EQ(read({{"VGAKIT_TRACE", "run.trace"}}).trace, "run.trace");
}

// Bytes, or KiB, MiB, GiB with a suffix, from 1 KiB to 1024 GiB.
TEST(Settings, TraceLimitTakesBytesOrASuffix) {
    // Suffixes work in either case and multiply by powers of 1024. The upper bound is reached both
    // ways: 1024G is 1024 times 2^30, which is 2^40, or 1099511627776 written out.
    const struct {
        const char* value;
        std::uint64_t bytes;
    } cases[] = {
        {"1024", 1024},     {"1K", 1024},          {"1k", 1024},
        {"5000", 5000},     {"64M", 64ull << 20},  {"3m", 3ull << 20},
        {"2G", 2ull << 30}, {"1024G", 1ull << 40}, {"1099511627776", 1ull << 40},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read({{"VGAKIT_TRACE_LIMIT", c.value}}).trace_limit, c.bytes) << c.value;
}

// The values sit just outside a range (scale 11, 63 and 641 KiB, 1025G), overflow 64 bits, or
// carry something a lenient number parser would let through: a leading space, a sign, an exponent,
// trailing letters. Words must match exactly, so "Window" and a list ending in a comma are refused
// too.
TEST(Settings, BadValuesAreRefusedNamingTheVariable) {
    // clang-format off
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"VGAKIT_DISPLAY", "tv"},          {"VGAKIT_DISPLAY", "Window"},
        {"VGAKIT_SCALE", "0"},             {"VGAKIT_SCALE", "11"},
        {"VGAKIT_SCALE", "2x"},            {"VGAKIT_SCALE", "-1"},
        {"VGAKIT_FULLSCREEN", "yes"},      {"VGAKIT_FRAMES", "0"},
        {"VGAKIT_FRAMES", "4294967296"},   {"VGAKIT_FRAMES", "99999999999999999999999"},
        {"VGAKIT_FRAMES", " 5"},           {"VGAKIT_FRAMES", "1e3"},
        {"VGAKIT_CONVENTIONAL_KB", "63"},  {"VGAKIT_CONVENTIONAL_KB", "641"},
        {"VGAKIT_DPMI_MEMORY_KB", "1048577"}, {"VGAKIT_DPMI_MEMORY_KB", "lots"},
        {"VGAKIT_REFUSE", "everything"},   {"VGAKIT_REFUSE", "segment-limit,"},
        {"VGAKIT_REFUSE", "segment-limit interrupt-hook"},
        {"VGAKIT_TRACE_LIMIT", "0"},       {"VGAKIT_TRACE_LIMIT", "1023"},
        {"VGAKIT_TRACE_LIMIT", "K"},       {"VGAKIT_TRACE_LIMIT", "64KB"},
        {"VGAKIT_TRACE_LIMIT", "1025G"},   {"VGAKIT_TRACE_LIMIT", "1099511627777"},
        {"VGAKIT_TRACE_LIMIT", "-5"},      {"VGAKIT_TRACE_LIMIT", " 64M"},
        {"VGAKIT_TRACE_LIMIT", "99999999999999999999999G"}, {"VGAKIT_TRACE_LIMIT", "0.5M"},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::string message = error_of({{c.name, c.value}});
        // This also catches a bad value that was accepted: error_of then returns an empty string,
        // in which no name is found.
        EXPECT_NE(message.find(c.name), std::string::npos)
            << c.name << "=" << c.value << ": '" << message << "'";
        // The message must fit on one line.
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

TEST(Settings, AWindowIsRefusedWithoutADisplayOrABackend) {
    std::string no_display = error_of({{"VGAKIT_DISPLAY", "window"}});
    EXPECT_NE(no_display.find("DISPLAY"), std::string::npos) << no_display;
    // DISPLAY is set this time, so the missing window support is the only reason left to refuse.
    std::string no_backend = error_of({{"VGAKIT_DISPLAY", "window"}, {"DISPLAY", ":0"}}, false);
    EXPECT_NE(no_backend.find("without a window"), std::string::npos) << no_backend;
}

} // namespace
