/*
 * Keeps a short list of observers and passes each machine event to them in the order they were
 * added, skipping hooks left null. The list holds the pointers themselves, not copies, so a
 * machine_watch must outlive its stay in the list. Hooks run one after another before the
 * notifying call returns.
 */
#include "pc/watch.h"
#include "pc/stop.h"
#include <cstddef>

namespace {

constexpr std::size_t max_watchers = 4;
// Plain zero-initialised globals: observers may be added by code that runs before main.
const machine_watch* watchers[max_watchers];
std::size_t watcher_count = 0;

} // namespace

void watch_machine(const machine_watch* w) {
    // An observer added twice is listed once, so it hears each event once and one removal is
    // enough.
    for (std::size_t i = 0; i < watcher_count; ++i)
        if (watchers[i] == w) return;
    // machine_fault does not return, so the store below stays inside the array.
    if (watcher_count == max_watchers) machine_fault("too many observers of the machine");
    watchers[watcher_count++] = w;
}

void unwatch_machine(const machine_watch* w) {
    for (std::size_t i = 0; i < watcher_count; ++i) {
        if (watchers[i] != w) continue;
        // Closes the gap and keeps the order: removing B from A, B, C moves C to index 1 and
        // leaves a count of 2.
        for (std::size_t j = i + 1; j < watcher_count; ++j) watchers[j - 1] = watchers[j];
        --watcher_count;
        return;
    }
}

void watched_port(word port, byte value, bool write) {
    for (std::size_t i = 0; i < watcher_count; ++i)
        if (watchers[i]->port) watchers[i]->port(port, value, write);
}

void watched_interrupt_enter(byte n, const regs& r) {
    for (std::size_t i = 0; i < watcher_count; ++i)
        if (watchers[i]->interrupt_enter) watchers[i]->interrupt_enter(n, r);
}

void watched_interrupt_leave(byte n, const regs& r) {
    for (std::size_t i = 0; i < watcher_count; ++i)
        if (watchers[i]->interrupt_leave) watchers[i]->interrupt_leave(n, r);
}

void watched_hardware_interrupt(byte n, watched_address handler) {
    for (std::size_t i = 0; i < watcher_count; ++i)
        if (watchers[i]->hardware_interrupt) watchers[i]->hardware_interrupt(n, handler);
}

void watched_dpmi_service(const dpmi_event& e) {
    for (std::size_t i = 0; i < watcher_count; ++i)
        if (watchers[i]->dpmi_service) watchers[i]->dpmi_service(e);
}

void watched_dos_file(const dos_file_event& e) {
    for (std::size_t i = 0; i < watcher_count; ++i)
        if (watchers[i]->dos_file) watchers[i]->dos_file(e);
}

void watched_dpmi_enter(const dpmi_event& e) {
    for (std::size_t i = 0; i < watcher_count; ++i)
        if (watchers[i]->dpmi_enter) watchers[i]->dpmi_enter(e);
}
