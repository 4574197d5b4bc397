// SIGINT (Ctrl+C) and SIGTERM end a run as closing the window does, but at a moment the host
// chooses: the handler only notes the signal, and the host ends the run at its next look, which
// comes at every retrace start and while it sleeps or stands paused, with every output under way
// finished and status 128 + the signal. A second signal before then ends the process at once.
#pragma once

void catch_stop_signals();
// The signal that asks the run to stop, 0 for none.
int stop_signal();
// "SIGINT" or "SIGTERM".
const char* signal_name(int signal);
