// Arbitrary text for the key script parser: it either hands back events or reports the first
// malformed line, and what it hands back holds together.
#include "host/keys/key_script.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// The harness's own counting and checks are left out of the coverage instrumentation: a
// comparison traced for every character and event costs a callback each and feeds the fuzzer
// features that say nothing about the parser.
#define HARNESS_ONLY __attribute__((no_sanitize("coverage")))

HARNESS_ONLY std::size_t line_count(std::string_view text) {
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    return lines;
}

// The error names a line that exists and says what is wrong; nothing half-parsed remains.
HARNESS_ONLY void check_error(const key_script_error& error, std::size_t lines,
                              const std::vector<key_event>& events) {
    if (error.line < 1 || error.line > lines) std::abort();
    if (error.what.empty()) std::abort();
    if (!events.empty()) std::abort();
}

// Every event is due at a frame from 1 on, in order, with bytes to send; returns their count.
HARNESS_ONLY std::size_t check_events(const std::vector<key_event>& events) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const key_event& e = events[i];
        if (e.frame < 1 || e.frame > 1'000'000'000'000ull) std::abort();
        if (e.bytes.empty()) std::abort();
        if (i > 0 && events[i - 1].frame > e.frame) std::abort();
        total += e.bytes.size();
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t lines = line_count(text);

    std::vector<key_event> events;
    key_script_error error{};
    if (!parse_key_script(text, events, error)) {
        check_error(error, lines, events);
        return 0;
    }
    std::size_t total = check_events(events);
    // Handing the events out as their retraces come gives every byte exactly once.
    key_schedule schedule(events);
    std::vector<byte> bytes;
    for (std::size_t i = 0; i < events.size(); ++i) schedule.take_due(events[i].frame, bytes);
    if (!schedule.finished() || bytes.size() != total) std::abort();
    return 0;
}
