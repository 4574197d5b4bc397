// What the web build leaves out, and stands in its place where the host's core calls it
// (host/CMakeLists.txt chooses the sources). The page can use none of it: it has no window, so
// no monitor; it has no PNG or GIF library; and the files a run writes stay in the module's
// memory, where nobody reads them but the page its key log. So the web build writes no frame
// files, no GIF and no trace: a setting that asks for one is refused before the program starts,
// as any bad setting is (the page itself sets none of them).
#include "host/core/host_error.h"
#include "host/observers/monitor.h"
#include "host/observers/trace.h"
#include "host/output/capture.h"
#include "host/output/gif_recorder.h"

// The trace (host/observers/trace.cpp).
void trace_start(const std::string&, std::uint64_t, run_ender) {
    throw host_error("VGAKIT_TRACE: this build writes no trace");
}
void trace_finish(const std::string&) {}
void trace_discard() {}
bool trace_on() { return false; }
void trace_key_byte(byte) {}

// Frame files (host/output/capture.cpp).
void write_raw_frame(const std::string& path, const byte*, const byte*) {
    throw host_error("cannot write " + path + ": this build writes no frame files");
}
std::string write_png_frame(const std::string& path, const byte*, output_file::kind) {
    throw host_error("cannot write " + path + ": this build writes no PNG files");
}
bool png_files_supported() { return false; }
void prepare_output_dir(const std::string& dir, const std::string& variable) {
    throw host_error(variable + "=" + dir + ": this build writes no frame files");
}

// The GIF recorder (host/output/gif_recorder.cpp): none can be made, so the rest is never
// called.
bool gif_files_supported() { return false; }
gif_recorder::gif_recorder(const std::string& path, output_file::kind)
    : path_(path), timeline_([](const gif_image&) {}) {
    throw host_error(path + ": this build writes no GIF files");
}
gif_recorder::~gif_recorder() = default;
void gif_recorder::add(std::uint64_t, const byte*, const byte*) {}
void gif_recorder::finish() {}

// The monitor (host/observers/monitor.cpp) belongs to a window, and the web build has none: the
// host makes no monitor, so these are never called.
machine_monitor::machine_monitor() = default;
machine_monitor::~machine_monitor() = default;
void machine_monitor::attach() {}
void machine_monitor::count_ports(bool) {}
void machine_monitor::frame_shown(std::uint64_t, byte, const byte*, std::uint64_t) {}
void machine_monitor::keys_sent(std::uint64_t, const std::vector<byte>&) {}
void machine_monitor::set_paused(bool) {}
