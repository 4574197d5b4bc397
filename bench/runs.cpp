// vgakit_runs: the demos as whole processes, headless.
//
//   vgakit_runs [FRAMES]   each demo for FRAMES retraces (default 10000) with a key script that
//                          moves the sprite and shrinks the clip window: the process's time per
//                          frame against memcpy + memset of 64000 bytes measured in this run
//                          (target: within 10x), and its peak resident memory
//   vgakit_runs --soak     each demo for 1,000,000 frames with seeded random keys, and for the
//                          first 100,000 frames of the same script: no crash, and the peak
//                          resident memory of the whole run within 256 KB of the short run's
//                          (headless runs repeat exactly, so the short run is the long one's
//                          beginning; a leak of a third of a byte a frame would show, while the
//                          peak of the same run varies by some pages from one start to the next)
//   vgakit_runs --trace    each demo for 20,000 frames of the moving script with VGAKIT_TRACE and
//                          without, in turn, best of 3 each: the traced run's time against the
//                          plain one's, and the trace file's size
#include "tests/support/scratch_folder.h"
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

struct demo {
    const char* name;
    const char* path;
};
const demo demos[] = {
    {"clipdemo32", CLIPDEMO32_PATH},
    {"clipdemo16", CLIPDEMO16_PATH},
    {"traildemo16", TRAILDEMO16_PATH},
};

// The stop at the frame limit: the machine's own exit status.
constexpr int retrace_limit_status = 120;

// memcpy + memset of 64000 bytes, in ns: the best of several timed batches.
double floor_ns() {
    std::vector<unsigned char> a(64000, 1), b(64000, 2);
    double best = 1e30;
    for (int batch = 0; batch < 7; ++batch) {
        constexpr int calls = 5000;
        auto start = clock_type::now();
        for (int i = 0; i < calls; ++i) {
            std::memcpy(b.data(), a.data(), a.size());
            std::memset(a.data(), i & 0xFF, a.size());
            asm volatile("" : : "r"(a.data()), "r"(b.data()) : "memory");
        }
        std::chrono::duration<double, std::nano> took = clock_type::now() - start;
        best = std::min(best, took.count() / calls);
    }
    return best;
}

// Right, down, left and up held in turn for 50 frames each, over and over; each clip edge
// pulled in for 40 frames early on, so most of the run draws into a smaller window.
std::string moving_script(unsigned frames) {
    const char* arrows[] = {"right", "down", "left", "up"};
    std::string script;
    for (unsigned f = 10, i = 0; f + 50 < frames; f += 50, ++i) {
        script += std::to_string(f) + " +" + arrows[i % 4] + "\n";
        script += std::to_string(f + 49) + " -" + arrows[i % 4] + "\n";
    }
    const char* edges[] = {"i", "j", "k", "l"};
    for (unsigned e = 0; e < 4; ++e) {
        unsigned from = 300 + 100 * e;
        if (from + 40 >= frames) break;
        script += std::to_string(from) + " +" + edges[e] + "\n";
        script += std::to_string(from + 40) + " -" + edges[e] + "\n";
    }
    return script;
}

// Keys pressed and released at random (never Escape) from a fixed seed: at every event, a key
// that is up goes down, one that is down comes up.
std::string random_script(unsigned frames, std::uint32_t seed) {
    const char* keys[] = {"right", "down", "left", "up", "i", "j", "k", "l"};
    bool down[8] = {};
    std::string script;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    for (unsigned f = 5; f < frames; f += 1 + next() % 40) {
        unsigned k = next() % 8;
        script += std::to_string(f) + (down[k] ? " -" : " +") + keys[k] + "\n";
        down[k] = !down[k];
    }
    return script;
}

struct run_figures {
    bool ok = false;
    std::string problem;
    double wall_s = 0, cpu_s = 0;
    long peak_rss_kb = 0;
    std::uintmax_t trace_bytes = 0;
};

// Runs the demo in a scratch folder holding sprite.pcx; it must stop at the frame limit.
// With `traced`, it writes a trace (VGAKIT_TRACE) there too.
run_figures run_demo(const demo& d, unsigned frames, const std::string& script,
                     bool traced = false) {
    run_figures r;
    scratch_folder scratch("vgakit_runs");
    scratch.copy_in(fs::path(VGAKIT_SOURCE_DIR) / "assets/sprite.pcx", "sprite.pcx");
    scratch.write_text("keys.txt", script);
    fs::path folder = scratch.path();

    std::vector<std::string> settings = {"VGAKIT_DISPLAY=headless",
                                         "VGAKIT_KEYS=" + (folder / "keys.txt").string(),
                                         "VGAKIT_FRAMES=" + std::to_string(frames)};
    std::string trace_path = (folder / "trace.txt").string();
    if (traced) settings.push_back("VGAKIT_TRACE=" + trace_path);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "VGAKIT_", 7) != 0) env.push_back(*e);
    for (std::string& s : settings) env.push_back(s.data());
    env.push_back(nullptr);
    std::string err_path = (folder / "err.txt").string();

    std::fflush(stdout); // the child's freopen would write out what is buffered a second time
    auto start = clock_type::now();
    pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        std::FILE* out = std::freopen("/dev/null", "w", stdout);
        std::FILE* err = std::freopen(err_path.c_str(), "w", stderr);
        if (!out || !err) _exit(126);
        char* argv[] = {const_cast<char*>(d.path), nullptr};
        execve(d.path, argv, env.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        r.problem = "cannot start the program";
    } else {
        std::chrono::duration<double> took = clock_type::now() - start;
        r.wall_s = took.count();
        r.cpu_s = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        r.peak_rss_kb = usage.ru_maxrss;
        if (WIFEXITED(status) && WEXITSTATUS(status) == retrace_limit_status) {
            r.ok = true;
        } else {
            std::ifstream err(err_path);
            std::string first_line;
            std::getline(err, first_line);
            r.problem = (WIFSIGNALED(status)
                             ? "killed by signal " + std::to_string(WTERMSIG(status))
                             : "exit status " + std::to_string(WEXITSTATUS(status))) +
                        ": " + first_line;
        }
    }
    std::error_code ignored;
    if (traced) r.trace_bytes = fs::file_size(trace_path, ignored);
    return r;
}

int throughput(unsigned frames) {
    double floor = floor_ns();
    std::printf("memcpy + memset of 64000 bytes: %.1f us (best of 7 batches, this run)\n\n",
                floor / 1000);
    std::printf("%-12s %8s %12s %12s %10s %10s  %s\n", "demo", "frames", "wall us/frm",
                "cpu us/frm", "/ floor", "peak RSS", "target: within 10x");
    bool all_met = true;
    for (const demo& d : demos) {
        run_figures r = run_demo(d, frames, moving_script(frames));
        if (!r.ok) {
            std::printf("%-12s failed: %s\n", d.name, r.problem.c_str());
            all_met = false;
            continue;
        }
        double wall_ns = r.wall_s * 1e9 / frames;
        double ratio = wall_ns / floor;
        bool met = ratio <= 10;
        all_met &= met;
        std::printf("%-12s %8u %12.1f %12.1f %9.2fx %7ld KB  %s\n", d.name, frames, wall_ns / 1000,
                    r.cpu_s * 1e6 / frames, ratio, r.peak_rss_kb, met ? "met" : "NOT MET");
    }
    return all_met ? 0 : 1;
}

int soak() {
    constexpr unsigned long_run = 1'000'000, short_run = 100'000;
    std::printf("%-12s %10s %12s %12s %12s  %s\n", "demo", "frames", "wall s", "RSS at 100k",
                "RSS at 1M", "result");
    bool all_ok = true;
    for (const demo& d : demos) {
        std::string script = random_script(long_run, 12345);
        run_figures early = run_demo(d, short_run, script);
        run_figures whole = run_demo(d, long_run, script);
        if (!early.ok || !whole.ok) {
            std::printf("%-12s failed: %s\n", d.name, (early.ok ? whole : early).problem.c_str());
            all_ok = false;
            continue;
        }
        bool flat = whole.peak_rss_kb <= early.peak_rss_kb + 256;
        all_ok &= flat;
        std::printf("%-12s %10u %12.1f %9ld KB %9ld KB  %s\n", d.name, long_run, whole.wall_s,
                    early.peak_rss_kb, whole.peak_rss_kb,
                    flat ? "no crash, memory flat" : "MEMORY GREW");
    }
    return all_ok ? 0 : 1;
}

int trace_cost() {
    constexpr unsigned frames = 20000;
    std::printf("%-12s %8s %12s %12s %10s %12s\n", "demo", "frames", "plain ms", "traced ms",
                "traced/plain", "trace bytes");
    bool all_ok = true;
    for (const demo& d : demos) {
        std::string script = moving_script(frames);
        double plain = 1e30, traced = 1e30;
        std::uintmax_t bytes = 0;
        bool ok = true;
        for (int i = 0; i < 3 && ok; ++i) {
            run_figures p = run_demo(d, frames, script);
            run_figures t = run_demo(d, frames, script, true);
            ok = p.ok && t.ok;
            if (!ok) std::printf("%-12s failed: %s\n", d.name, (p.ok ? t : p).problem.c_str());
            plain = std::min(plain, p.wall_s);
            traced = std::min(traced, t.wall_s);
            bytes = t.trace_bytes;
        }
        all_ok &= ok;
        if (ok)
            std::printf("%-12s %8u %12.1f %12.1f %11.2fx %12ju\n", d.name, frames, plain * 1e3,
                        traced * 1e3, traced / plain, bytes);
    }
    return all_ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--soak") == 0) return soak();
    if (argc == 2 && std::strcmp(argv[1], "--trace") == 0) return trace_cost();
    unsigned frames = 10000;
    if (argc == 2) {
        char* end = nullptr;
        unsigned long n = std::strtoul(argv[1], &end, 10);
        if (*argv[1] == '\0' || *end != '\0' || n < 100 || n > 100'000'000) {
            std::fprintf(stderr,
                         "vgakit_runs: FRAMES must be a whole number from 100 to 100000000\n");
            return 2;
        }
        frames = unsigned(n);
    } else if (argc > 2) {
        std::fprintf(stderr, "usage: vgakit_runs [FRAMES] | vgakit_runs --soak | --trace\n");
        return 2;
    }
    return throughput(frames);
}
