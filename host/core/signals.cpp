#include "host/core/signals.h"
#include <csignal>

namespace {

volatile std::sig_atomic_t pending = 0;

void note_signal(int signal) {
    if (pending) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    pending = signal;
}

} // namespace

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    // The PC's own system calls (reading a file for DOS) go on; a sleep is cut short by the
    // signal whatever the flag says, so the host looks at once.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A file-size limit (ulimit -f) makes a write fail, as a full disk does, instead of ending
    // the process: the output that hit it is reported as any other that cannot be written.
    std::signal(SIGXFSZ, SIG_IGN);
}

int stop_signal() { return pending; }

const char* signal_name(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "a signal";
    }
}
