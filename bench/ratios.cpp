/*
 * Keeps the fastest CPU time of each benchmark as its runs are reported, then divides those times
 * into ratios and checks them against fixed limits. The two halves meet through a map keyed by
 * benchmark name, so the runs must have been reported before print_ratios gets the map. The ratio
 * table covers more than one executable, and the rows of the one named are printed.
 */
#include "bench/ratios.h"
#include <algorithm>
#include <cstdio>

void recording_reporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Repetitions add aggregate rows such as mean and stddev, which must not compete for the
        // minimum. A failed run leaves no entry, so its ratio later counts as missing.
        if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
            continue;
        // The accumulated time is in seconds over all iterations: 0.5 s over 1,000,000 iterations
        // gives 500 ns.
        double ns = run.cpu_accumulated_time * 1e9 / double(run.iterations);
        // Repetitions of a benchmark share this name, so they fall on one map entry.
        std::string name = run.run_name.str();
        auto at = ns_.find(name);
        if (at == ns_.end()) ns_[name] = ns;
        else at->second = std::min(at->second, ns);
    }
}

namespace {

enum class goal { at_most, at_least, report };

struct ratio {
    const char* binary; // the benchmark executable that measures it
    const char* what;
    std::vector<const char*> numerator; // summed
    std::vector<const char*> denominator;
    goal kind;
    double target;
};

// clang-format off
const std::vector<ratio> ratios = {
    {"vgakit_bench", "cls / memset of 64000 bytes", {"surface/cls"}, {"floor/memset"},
     goal::at_most, 1.2},
    {"vgakit_bench", "flip / memcpy of 64000 bytes", {"surface/flip"}, {"floor/memcpy"},
     goal::at_most, 1.2},
    {"vgakit_bench", "clipdemo32 frame / (memcpy + memset)", {"frame/clipdemo32"},
     {"floor/memcpy", "floor/memset"}, goal::at_most, 3.0},
    {"vgakit_bench", "clipdemo16 frame / (memcpy + memset)", {"frame/clipdemo16"},
     {"floor/memcpy", "floor/memset"}, goal::report, 0},
    {"vgakit_bench_traildemo16", "traildemo16 frame / (memcpy + memset)", {"frame/traildemo16"},
     {"floor/memcpy", "floor/memset"}, goal::report, 0},
    {"vgakit_bench", "IMG_LoadPCX_RW / loadPCX, sprite.pcx", {"pcx/IMG_LoadPCX_RW/sprite"},
     {"pcx/loadPCX/sprite"}, goal::at_least, 4.0},
    {"vgakit_bench", "IMG_LoadPCX_RW / loadPCX, noisy picture", {"pcx/IMG_LoadPCX_RW/noisy"},
     {"pcx/loadPCX/noisy"}, goal::at_least, 4.0},
};
// clang-format on

bool sum(const std::map<std::string, double>& ns, const std::vector<const char*>& names,
         double& total) {
    total = 0;
    for (const char* name : names) {
        auto at = ns.find(name);
        // On false, total holds only a partial sum and must not be used.
        if (at == ns.end()) return false;
        total += at->second;
    }
    return true;
}

} // namespace

bool print_ratios(const std::map<std::string, double>& ns, const std::string& binary) {
    bool all_met = true;
    std::printf("\n%-44s %9s  %s\n", "ratio (CPU time, same run)", "measured", "target");
    for (const ratio& r : ratios) {
        // Compares text, not pointers. A binary that matches no row prints no ratios and still
        // returns true.
        if (binary != r.binary) continue;
        double top = 0, bottom = 0;
        if (!sum(ns, r.numerator, top) || !sum(ns, r.denominator, bottom) || bottom <= 0) {
            std::printf("%-44s %9s  (not run)\n", r.what, "-");
            // A filtered run that leaves out a benchmark with a target therefore fails; report
            // rows never do.
            if (r.kind != goal::report) all_met = false;
            continue;
        }
        double value = top / bottom;
        switch (r.kind) {
        case goal::at_most: {
            // The unrounded value is tested, so 1.204 against 1.2 prints as 1.20x and is NOT MET.
            bool met = value <= r.target;
            all_met &= met;
            std::printf("%-44s %8.2fx  at most %.1fx: %s\n", r.what, value, r.target,
                        met ? "met" : "NOT MET");
            break;
        }
        case goal::at_least: {
            bool met = value >= r.target;
            all_met &= met;
            std::printf("%-44s %8.2fx  at least %.1fx: %s\n", r.what, value, r.target,
                        met ? "met" : "NOT MET");
            break;
        }
        case goal::report: std::printf("%-44s %8.2fx  (reported)\n", r.what, value); break;
        }
    }
    std::printf("\n%-44s %12s\n", "per call (CPU time)", "ns");
    // Goes in name order, not run order; the offset of 5 drops the "call/" prefix, so "call/box
    // 100x100" prints as "box 100x100".
    for (const auto& [name, value] : ns)
        if (name.rfind("call/", 0) == 0) std::printf("%-44s %12.1f\n", name.c_str() + 5, value);
    return all_met;
}
