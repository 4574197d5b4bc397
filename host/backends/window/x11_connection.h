// The window's X connection going away (the X server ended, a dropped forwarding, a logout).
// Xlib hears it inside whatever call it was making and then, by default, ends the process with
// exit(): the static host state's destructor would then call SDL, which calls Xlib on the dead
// connection again. Instead the run ends at once, there, without another call to SDL or Xlib.
#pragma once

// From now on a lost X connection ends the run (host_end_run) with one line and status
// host_status_display_lost. Called once SDL has opened its display: Xlib installs its own
// handler when a display opens only if none is set, and SDL sets none of its own.
void end_run_when_x11_connection_is_lost();
