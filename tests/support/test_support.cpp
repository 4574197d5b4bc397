/*
 * Runs an executable as a child process with a prepared environment, collects what it prints, and
 * loads the frames it captured. run_program writes the key script to a temporary file, builds the
 * environment and argument arrays, then forks and executes. The parent first drains both output
 * pipes and then reaps the child, both against one deadline; a child that outlasts it is killed
 * and still waited for. The frame functions work on the capture folder alone and need no running
 * process.
 */
#include "tests/support/test_support.h"
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

std::string source_dir() { return VGAKIT_SOURCE_DIR; }

// Returned by elision or by move, which empties the source's path, so the folder is removed once,
// when the caller's object goes.
scratch_folder sprite_dir() {
    scratch_folder dir;
    dir.copy_in(fs::path(source_dir()) / "assets" / "sprite.pcx", "sprite.pcx");
    return dir;
}

namespace {

// Later layers win: the inherited variables, then the option fields, then o.environment, which can
// therefore replace even VGAKIT_DISPLAY.
std::map<std::string, std::string> child_environment(const run_options& o,
                                                     const std::string& key_file) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // Only the first '=' separates, so "A=b=c" gives the name A and the value "b=c".
        std::size_t eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // The test's own VGAKIT_ settings must not leak into the program.
    for (auto it = env.begin(); it != env.end();) {
        // rfind with position 0 matches only at the start of the name; erase returns the next
        // iterator, as the erased one can't be advanced.
        it = it->first.rfind("VGAKIT_", 0) == 0 ? env.erase(it) : std::next(it);
    }
    env["VGAKIT_DISPLAY"] = "headless";
    if (!key_file.empty()) env["VGAKIT_KEYS"] = key_file;
    if (o.frames != 0) env["VGAKIT_FRAMES"] = std::to_string(o.frames);
    if (!o.capture_dir.empty()) env["VGAKIT_CAPTURE"] = o.capture_dir;
    for (const auto& [name, value] : o.environment) env[name] = value;
    return env;
}

// Reads both pipes until both are closed or the deadline passes. False on the deadline. Sends
// the options' signal to `pid` once its file is there.
bool drain(int out_fd, int err_fd, run_result& r, std::chrono::steady_clock::time_point deadline,
           const run_options& o, pid_t pid) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open = 2;
    bool signal_due = o.signal != 0;
    while (open > 0) {
        if (signal_due && fs::exists(o.signal_when_exists)) {
            kill(pid, o.signal);
            signal_due = false;
        }
        // The cast truncates, so less than one millisecond left already counts as the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // While the signal is due, poll wakes at least every 5 ms to look for the file again: with
        // 60000 ms left it waits 5, and once the signal is sent, the full remainder.
        int wait_ms = signal_due ? std::min<int>(int(left.count()), 5) : int(left.count());
        int ready = poll(fds, 2, wait_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        for (int i = 0; i < 2; ++i) {
            // A hangup without data also sets revents, and the read below then returns 0, the end
            // of that stream.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, std::size_t(got));
            } else if (got == 0 || errno != EINTR) {
                // poll skips an entry with a negative descriptor, so a finished pipe no longer
                // wakes the loop.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    return true;
}

// Waits for the child until the deadline; false if it is still running then.
bool reap(pid_t pid, int& status, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return true;
        if (done < 0 && errno != EINTR) return true;
        // Checked after waitpid, so a child that has already ended is collected even when the
        // deadline has passed.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        usleep(2000);
    }
}

std::string write_key_file(const std::string& script) {
    // The empty path means no script: child_environment then leaves VGAKIT_KEYS unset and
    // run_program has no file to remove.
    if (script.empty()) return {};
    std::string path = (fs::temp_directory_path() / "vgakit-keys-XXXXXX").string();
    int fd = mkstemp(path.data());
    if (fd < 0) throw std::runtime_error(std::string("mkstemp: ") + std::strerror(errno));
    bool ok = write(fd, script.data(), script.size()) == ssize_t(script.size());
    close(fd);
    if (!ok) throw std::runtime_error("cannot write the key script " + path);
    return path;
}

} // namespace

run_result run_program(const run_options& o) {
    std::string key_file = write_key_file(o.key_script);
    std::vector<std::string> env_strings;
    for (const auto& [name, value] : child_environment(o, key_file)) {
        env_strings.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    // Pointers are taken only once env_strings is complete, since a growing vector moves its
    // strings. Both arrays are built before the fork because allocating in the child is not
    // async-signal-safe.
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_strings = {o.executable};
    arg_strings.insert(arg_strings.end(), o.arguments.begin(), o.arguments.end());
    std::vector<char*> argv;
    for (auto& s : arg_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    // Close-on-exec drops the pipes' own descriptors in the program; the copies dup2 makes at 1
    // and 2 lack the flag and stay open.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        int null_in = open("/dev/null", O_RDONLY);
        if (null_in >= 0) dup2(null_in, 0);
        // A failed setup step shows up as exit status 126, a failed execve as 127.
        if (!o.working_directory.empty() && chdir(o.working_directory.c_str()) != 0) _exit(126);
        if (o.file_size_limit != 0) {
            rlimit limit{rlim_t(o.file_size_limit), rlim_t(o.file_size_limit)};
            // Both the ignored signal and the limit survive execve.
            signal(SIGXFSZ, SIG_IGN);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // While the parent held a write end, its reads would never see end of file and drain would run
    // to the deadline.
    close(out_pipe[1]);
    close(err_pipe[1]);

    run_result r;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.timeout_seconds);
    bool drained = drain(out_pipe[0], err_pipe[0], r, deadline, o, pid);
    int status = 0;
    // Draining comes first because a child blocked on a full pipe could not exit.
    if (!drained || !reap(pid, status, deadline)) {
        r.timed_out = true;
        kill(pid, SIGKILL);
        // This wait may block, as SIGKILL can't be caught; the status normally reports signal 9,
        // leaving exit_status at -1.
        waitpid(pid, &status, 0);
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (!key_file.empty()) std::remove(key_file.c_str());
    if (WIFEXITED(status)) r.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool frame_exists(const std::string& capture_dir, std::uint64_t n) {
    char name[32];
    // Pads to six digits: frame 10 is 000010.raw.
    std::snprintf(name, sizeof name, "%06llu.raw", static_cast<unsigned long long>(n));
    return fs::exists(fs::path(capture_dir) / name);
}

captured_frame load_frame(const std::string& capture_dir, std::uint64_t n) {
    char name[32];
    std::snprintf(name, sizeof name, "%06llu.raw", static_cast<unsigned long long>(n));
    fs::path path = fs::path(capture_dir) / name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("no captured frame " + path.string());
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    // 320 * 200 pixels, then 256 entries of three bytes: entry 1's red is file byte 64003.
    if (bytes.size() != 64000 + 768) {
        throw std::runtime_error(path.string() + " is " + std::to_string(bytes.size()) +
                                 " bytes, not 64768");
    }
    captured_frame f;
    f.pixels.assign(bytes.begin(), bytes.begin() + 64000);
    f.dac.assign(bytes.begin() + 64000, bytes.end());
    return f;
}
