#include "host/backends/window/x11_connection.h"
#include "host/core/host.h"
#include "host/core/host_error.h"
#include <X11/Xlib.h>

namespace {

// Xlib's I/O error handler must not return: Xlib would end the process itself. host_end_run
// finishes the outputs (none of them touches the display) and ends the process with _Exit, so
// no destructor and no exit handler reaches SDL.
int connection_lost(Display*) {
    host_end_run(host_status_display_lost, "the display connection was lost");
}

} // namespace

void end_run_when_x11_connection_is_lost() { XSetIOErrorHandler(connection_lost); }
