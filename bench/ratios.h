// The figures the benchmark run must print beside Google Benchmark's table: each a ratio of
// benchmarks measured in the same run, with its target.
#pragma once
#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

// CPU time per iteration, in ns, of every benchmark run so far, by name. Over repetitions the
// lowest is kept: on a shared machine noise only ever adds time.
class recording_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    const std::map<std::string, double>& ns_per_call() const { return ns_; }

private:
    std::map<std::string, double> ns_;
};

// Prints the ratio table of the benchmark executable `binary`; returns false when a target was
// missed or a figure is missing.
bool print_ratios(const std::map<std::string, double>& ns_per_call, const std::string& binary);
