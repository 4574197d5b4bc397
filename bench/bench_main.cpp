// A benchmark executable (BENCH_BINARY): Google Benchmark's table, then the ratios and per-call
// figures taken from it.
// Unless the command line says otherwise every benchmark is repeated three times and the
// fastest repetition counts. Exit status 1 when a target is missed.
#include "bench/ratios.h"
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    bool repetitions_given = false;
    for (int i = 1; i < argc; ++i)
        repetitions_given |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    std::string repetitions = "--benchmark_repetitions=3";
    if (!repetitions_given) args.push_back(repetitions.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
    recording_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return print_ratios(reporter.ns_per_call(), BENCH_BINARY) ? 0 : 1;
}
