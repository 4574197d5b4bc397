/*
 * Turns the text of a key script into events in frame order and hands their bytes out as retraces
 * pass. load_key_script reads the file whole and parse_key_script cuts it into lines; each line
 * becomes at most one event, through split_words, parse_frame and parse_token. The parsers report
 * a fault by returning false with a message in `what`, to which the line number and then the path
 * are added on the way up. key_schedule then walks the sorted events once, never going back.
 */
#include "host/keys/key_script.h"
#include "host/core/host_error.h"
#include "host/keys/key_names.h"
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Frame numbers beyond this are surely typing errors (it is over 400 years of retraces).
constexpr std::uint64_t max_frame = 1'000'000'000'000ull;

// A word of the script as a message can show it: a byte that would not print (a NUL, which would
// end the message, a control character) as \xNN.
std::string shown(std::string_view word) {
    std::string out;
    for (char c : word) {
        // A plain char may be negative; unsigned, the byte compares properly and its upper four
        // bits are a valid index into digits.
        auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            out += c;
            continue;
        }
        const char digits[] = "0123456789ABCDEF";
        out += {'\\', 'x', digits[b >> 4], digits[b & 15]};
    }
    return out;
}

// The words are views into the line, so they must not outlive the script's text. Carriage returns
// count as space, so lines ending in CR LF parse alike.
std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        // Spaces at the end of a line leave i equal to start; the check keeps an empty word out,
        // which parse_token relies on.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool parse_frame(std::string_view word, std::uint64_t& frame, std::string& what) {
    frame = 0;
    // The largest frame number has 13 digits, so a longer word is refused before the sum could
    // overflow. 9999999999999 passes here and fails the comparison with max_frame. Leading zeros
    // count towards the length.
    bool digits_only = !word.empty() && word.size() <= 13 &&
                       std::all_of(word.begin(), word.end(),
                                   [](char c) { return c >= '0' && c <= '9'; });
    if (digits_only) {
        for (char c : word) frame = frame * 10 + std::uint64_t(c - '0');
    }
    if (!digits_only || frame > max_frame) {
        what = "bad frame number '" + shown(word) + "'";
        return false;
    }
    if (frame == 0) {
        what = "frame 0: retraces are numbered from 1";
        return false;
    }
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parse_token(std::string_view word, std::vector<byte>& bytes, std::string& what) {
    // Reading word[0] needs a word that is not empty, as split_words gives. A sign with nothing
    // after it looks up an empty name and fails.
    if (word[0] == '+' || word[0] == '-') {
        std::string name(word.substr(1));
        // The table's names are lower case, so "+ESC" and "+esc" name the same key. The message
        // below shows the word as it was typed.
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        const key_code* key = find_key(name);
        if (!key) {
            what = "unknown key name '" + shown(word.substr(1)) + "'";
            return false;
        }
        if (word[0] == '+') append_make(*key, bytes);
        else append_break(*key, bytes);
        return true;
    }
    int value = 0;
    bool ok = word.size() <= 2;
    for (char c : word) {
        int d = hex_digit(c);
        ok = ok && d >= 0;
        value = value * 16 + d;
    }
    if (!ok) {
        what = "unknown token '" + shown(word) + "' (a hex byte or +key / -key)";
        return false;
    }
    // The first digit is the high one: "4d" gives 4 * 16 + 13 = 77, or 4Dh.
    bytes.push_back(byte(value));
    return true;
}

bool parse_line(std::string_view line, std::vector<key_event>& events, std::string& what) {
    // Without a '#' find gives npos, and substr then keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::vector<std::string_view> words = split_words(line);
    // A blank line or one with just a comment is correct and makes no event.
    if (words.empty()) return true;
    key_event event{};
    if (!parse_frame(words[0], event.frame, what)) return false;
    if (words.size() == 1) {
        what = "frame " + shown(words[0]) + " has no keys";
        return false;
    }
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (!parse_token(words[i], event.bytes, what)) return false;
    }
    // Reached when every token has parsed, so a bad line never leaves half an event behind.
    events.push_back(std::move(event));
    return true;
}

} // namespace

bool parse_key_script(std::string_view text, std::vector<key_event>& events,
                      key_script_error& error) {
    events.clear();
    std::size_t line_number = 0;
    // The second condition lets an empty script pass through once, as one blank line. A newline at
    // the very end starts no further line.
    while (!text.empty() || line_number == 0) {
        ++line_number;
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::string what;
        if (!parse_line(line, events, what)) {
            error = {line_number, what};
            events.clear();
            return false;
        }
    }
    // Lines may stand in any order in the script, but take_due needs rising frames. The sort must
    // be stable, or a press and its release in the same frame could change places.
    std::stable_sort(events.begin(), events.end(),
                     [](const key_event& a, const key_event& b) { return a.frame < b.frame; });
    return true;
}

namespace {

// The whole file; only a plain file: a FIFO or a device would keep the program from starting
// (opened without waiting, and checked for what it is once open).
std::string read_script_file(const std::string& path) {
    auto cannot = [&](const std::string& why) {
        return host_error("cannot read key script " + path + ": " + why);
    };
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw cannot(std::strerror(errno));
    struct stat st;
    if (fstat(fd, &st) != 0) {
        // errno is kept before close, which may overwrite it.
        int error = errno;
        close(fd);
        throw cannot(std::strerror(error));
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        throw cannot(S_ISDIR(st.st_mode) ? "it is a directory" : "it is not a plain file");
    }
    std::string text;
    char block[4096];
    for (;;) {
        ssize_t n = read(fd, block, sizeof block);
        // A signal can interrupt the read before any byte came; the read is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Zero is the end of the file and negative an error; both close the descriptor before
            // leaving.
            int error = errno;
            close(fd);
            if (n < 0) throw cannot(std::strerror(error));
            return text;
        }
        text.append(block, std::size_t(n));
    }
}

} // namespace

std::vector<key_event> load_key_script(const std::string& path) {
    std::string text = read_script_file(path);
    std::vector<key_event> events;
    key_script_error error;
    if (!parse_key_script(text, events, error)) {
        throw host_error("key script " + path + " line " + std::to_string(error.line) + ": " +
                         error.what);
    }
    return events;
}

// The events must already be in frame order, as parse_key_script leaves them.
key_schedule::key_schedule(std::vector<key_event> events) : events_(std::move(events)) {}

// Events of retraces that were passed over are handed out too: with frames 5, 5 and 9 waiting, n =
// 6 gives both fives and leaves the 9.
void key_schedule::take_due(std::uint64_t n, std::vector<byte>& bytes) {
    while (next_ < events_.size() && events_[next_].frame <= n) {
        const auto& due = events_[next_].bytes;
        bytes.insert(bytes.end(), due.begin(), due.end());
        ++next_;
    }
}
