// A file the run writes: a captured frame, the GIF, the trace, a log. Whatever goes wrong, no
// half-written file is left under the name asked for:
//   whole  written beside its name (a hidden file in the same folder) and renamed to it once
//          complete: the frames and the GIF.
//   live   written under its name as the run goes, so that it can be read while it grows (the
//          trace, the key and frame logs); removed when a write fails.
//   fresh  a name of its own (the window's screenshot and recording keys): the name asked for
//          if no file has it, else the first free one of NAME-1.EXT, NAME-2.EXT ...; made
//          exclusively, so that no file is ever replaced, and removed when a write fails.
// A name that stands for something other than a regular file (/dev/stdout, a FIFO, /dev/full)
// is written in place whatever the kind, and never removed or replaced.
//
// A failure is a host_error whose message names the file and the reason: "out.gif: Permission
// denied" when it cannot be opened, "cannot write out.gif: No space left on device" after.
#pragma once
#include <cstdio>
#include <string>

class output_file {
public:
    enum class kind { whole, live, fresh };

    // Opens the file for writing; throws host_error when it cannot.
    output_file(const std::string& path, kind k);
    ~output_file(); // one never finished is discarded
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    const std::string& path() const { return path_; } // for a fresh file, the name it got
    // The stream to write to, for code that wants one (giflib, libpng); null once closed.
    std::FILE* stream() const { return file_; }
    // Writes the bytes; throws host_error when they are not all written.
    void write(const void* data, std::size_t size);
    // The same for a caller that cannot take an exception (a C library's write callback):
    // false when they are not all written, the reason kept for check.
    bool put(const void* data, std::size_t size);
    // Throws host_error when a write has failed, through put or straight to the stream.
    void check();
    // Hands what is buffered to the system (a log read while it grows); throws as check.
    void flush();
    // Completes the file: flushes and closes it, and gives a whole file its name. Throws
    // host_error, having removed what it wrote, when any write failed.
    void finish();
    // Gives it up: closes it and removes what it wrote.
    void discard();

private:
    [[noreturn]] void fail(int error);
    void remove_written();

    std::string path_;
    std::string written_; // the name the bytes go to: path_, or the hidden one beside it
    kind kind_;
    bool regular_ = true; // false: a device or FIFO written in place
    std::FILE* file_ = nullptr;
    int error_ = 0; // errno of the first write that failed
};
