// The host: what the emulated PC asks of the machine it runs on (pc/host_seam.h) — showing a
// frame, the key bytes from the key script and the window — and the settings it boots with.
// Nothing of the PC knows which backend (window, page or headless) is behind these.
#pragma once
#include "pc/host_seam.h"
#include "pc/machine.h"
#include "platform/types.h"
#include <cstdint>
#include <string>
#include <vector>

// Ends the run now, from anywhere in the host, without going back to the program and without
// touching the display again: every output under way is finished (the GIF up to the last frame
// shown, the trace with `why` as its last line), `why` (if any) goes to standard error as one
// line, and the process ends with `status`, or host_status_output_failed when an output could
// not be finished.
[[noreturn]] void host_end_run(int status, const std::string& why);

// Reads the VGAKIT_* settings, loads the key script, opens the window or the headless runner and
// returns the machine's settings. A bad setting or a malformed key script line: one clear line on
// standard error and exit status 2, before the program starts.
machine_settings host_boot(cpu_mode mode);

// At the start of retrace n: captures the frame as the settings say, and in a window or the
// page shows it when it is due (core/frame_pacer.h).
void host_show_frame(std::uint64_t n, const byte* video_memory, const byte* dac, byte mode);
// The key bytes due at retrace n: the key script's first, then the window's live keys.
void host_collect_keys(std::uint64_t n, std::vector<byte>& bytes);
// Whether a key byte can still arrive: a window is open or the key script has bytes to come.
bool host_keys_can_come();

// The functions above, as the PC takes them at reset.
const host_seam& host_seam_for_pc();
