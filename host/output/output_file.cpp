/*
 * Opens a file for writing under a name chosen by its kind, and either completes it or removes it.
 * The constructor settles path_ (the final name) and written_ (where the bytes go), then wraps the
 * descriptor in a stdio stream. Write failures are kept in error_ until check throws them through
 * fail. finish and discard both leave file_ null, which makes later calls return early and keeps
 * the destructor from removing a finished file.
 */
#include "host/output/output_file.h"
#include "host/core/host_error.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "out.gif" gives "." and "/out.gif" gives "/", so a name can be appended after a slash.
std::string folder_of(const std::string& path) {
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name(const std::string& path) {
    std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode a new file gets from open(): what mkstemp's 0600 is widened to for a file renamed
// into place.
mode_t new_file_mode() {
    // umask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// PATH-1, PATH-2 ...: the number goes before the extension.
std::string numbered(const std::string& path, unsigned n) {
    std::string::size_type dot = path.find_last_of('.');
    std::string::size_type slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder: "run.1/out" with 2 becomes "run.1/out-2",
    // while "out.gif" becomes "out-2.gif".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

} // namespace

output_file::output_file(const std::string& path, kind k) : path_(path), written_(path), kind_(k) {
    struct stat st;
    regular_ = kind_ == kind::fresh || !(stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode));
    int fd = -1;
    if (!regular_) {
        // O_NONBLOCK: a FIFO with no reader refuses at once instead of waiting for one.
        fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // Only the open must not wait; with the flag left on, a write to a full pipe would fail
        // with EAGAIN.
        if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    } else if (kind_ == kind::whole) {
        // The same folder keeps the rename within one file system. mkostemp fills in the X's in
        // place, so written_ then holds the real name.
        written_ = folder_of(path) + "/." + base_name(path) + ".XXXXXX";
        fd = mkostemp(written_.data(), O_CLOEXEC);
        if (fd >= 0) fchmod(fd, new_file_mode());
    } else if (kind_ == kind::fresh) {
        // The first free name, made exclusively: a file that appears meanwhile is never replaced.
        for (unsigned n = 0; fd < 0; ++n) {
            // Both names change together, so finish sees them equal and renames nothing.
            written_ = path_ = n == 0 ? path : numbered(path, n);
            fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) break;
        }
    } else {
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    if (fd < 0) throw host_error(path + ": " + std::strerror(errno));
    file_ = fdopen(fd, "wb");
    if (!file_) {
        // Saved first, since close and unlink may change errno. A throwing constructor runs no
        // destructor, hence the removal here.
        int error = errno;
        close(fd);
        remove_written();
        throw host_error(path + ": " + std::strerror(error));
    }
}

output_file::~output_file() { discard(); }

void output_file::remove_written() {
    if (regular_) unlink(written_.c_str());
}

void output_file::fail(int error) {
    discard();
    throw host_error("cannot write " + path_ + ": " + std::strerror(error ? error : EIO));
}

void output_file::write(const void* data, std::size_t size) {
    if (!put(data, size)) check();
}

bool output_file::put(const void* data, std::size_t size) {
    if (!file_) return false;
    if (std::fwrite(data, 1, size, file_) == size) return true;
    // The first reason is kept, and never as 0, which would read as no failure.
    if (!error_) error_ = errno ? errno : EIO;
    return false;
}

void output_file::check() {
    if (!file_) return;
    if (error_) fail(error_);
    // Catches failures of code that wrote straight to stream(), which leave error_ at 0.
    if (std::ferror(file_)) fail(errno);
}

void output_file::flush() {
    if (!file_) return;
    if (std::fflush(file_) != 0 && !error_) error_ = errno ? errno : EIO;
    check();
}

void output_file::finish() {
    if (!file_) return;
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    int error = errno;
    // fclose runs even after a failed flush, to release the stream; its own error counts only if
    // nothing failed before.
    if (std::fclose(file_) != 0 && ok) {
        ok = false;
        error = errno;
    }
    file_ = nullptr;
    // Renamed only after a successful close, so the final name never gets an incomplete file.
    if (ok && written_ != path_ && std::rename(written_.c_str(), path_.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        remove_written();
        throw host_error("cannot write " + path_ + ": " + std::strerror(error ? error : EIO));
    }
}

void output_file::discard() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
    remove_written();
}
