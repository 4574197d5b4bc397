// Key scripts: one event per line, "FRAME TOKEN...", '#' starts a comment. At retrace FRAME the
// keyboard sends the tokens' bytes in order. A token is a byte in hex (one or two digits) or a
// key with a direction: "+name" its make code(s), "-name" its break code(s) (key_names.h).
#pragma once
#include "platform/types.h"
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct key_event {
    std::uint64_t frame;
    std::vector<byte> bytes;
};

struct key_script_error {
    std::size_t line; // from 1
    std::string what;
};

// Parses a whole script. The events come out in frame order, lines of the same frame in the
// order they stand. Returns false and fills `error` at the first malformed line.
bool parse_key_script(std::string_view text, std::vector<key_event>& events,
                      key_script_error& error);

// Reads and parses the script at `path`; throws host_error (naming the file and line) when the
// file cannot be read or a line is malformed.
std::vector<key_event> load_key_script(const std::string& path);

// The events of a script, handed out as their retraces come.
class key_schedule {
public:
    key_schedule() = default;
    explicit key_schedule(std::vector<key_event> events);
    // Appends the bytes of every event due at or before retrace n not handed out yet.
    void take_due(std::uint64_t n, std::vector<byte>& bytes);
    bool finished() const { return next_ == events_.size(); }

private:
    std::vector<key_event> events_;
    std::size_t next_ = 0;
};
