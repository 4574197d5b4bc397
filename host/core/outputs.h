// What a run writes beside the program's own output, as the settings and the window's keys ask:
// the captured frames (raw, PNG), the GIF recording, the trace, the key and frame logs, the
// window's screenshots and recordings.
//
// One rule for all of them. A file the settings asked for that cannot be written ends the run
// (the run_ender outputs_open was given) with one line naming the file and the reason, and
// status host_status_output_failed; one the window's keys asked for is reported (standard error and
// the window's title) and the session goes on. Either way nothing half-written is left under
// the name asked for (output_file.h), and the window's files never replace one already there.
#pragma once
#include "host/backends/backend.h"
#include "host/core/host_error.h"
#include "host/core/settings.h"
#include "platform/types.h"
#include <cstdint>
#include <string>
#include <vector>

// Opens what the settings ask for before the program starts; throws host_error naming the
// setting when it cannot. An output that fails later ends the run through `end_run`.
void outputs_open(const host_settings& s, run_ender end_run);
// The window or the page, which hears what its title should say (a recording under way, a
// notice) and where a finished recording is reported; null headless.
void outputs_report_to(display_backend* backend);
// From now on the display is not to be touched (the run is ending); reports go on.
void outputs_leave_display();
// At retrace n: the frame to capture and record; `graphics`: the mode is 13h.
void outputs_frame(std::uint64_t n, const byte* video_memory, const byte* dac, bool graphics);
// A frame shown in a window or the page at monotonic time t_ns (the frame log).
void outputs_frame_shown(std::uint64_t t_ns);
// The key bytes handed to the PC at retrace n (the key log, the trace).
void outputs_keys(std::uint64_t n, const std::vector<byte>& bytes);

// The window's keys. F12: `frame` (indices, then the DAC), shown at retrace n, as a PNG file in
// `folder`. F11: a recording to a GIF file in `folder` starts at the next retrace in mode 13h,
// or the one under way stops.
void outputs_screenshot(const std::string& folder, std::uint64_t n, const byte* frame);
void outputs_toggle_recording(const std::string& folder);

// Drops every output without finishing it, removing what was written: the run did not start.
void outputs_discard();

// Finishes every output under way; `why`, when the run did not end by itself, goes into the
// trace's last line. Returns a line for each output that could not be written whole (it is
// removed). Later calls find nothing to do.
std::vector<std::string> outputs_finish(const std::string& why);
