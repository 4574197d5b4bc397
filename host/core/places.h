// Where a run's files are. Paths in the settings are the user's, relative to the folder the
// program was started in, and so are the window's keys' files (F12, F11); the PC's DOS may work
// in another folder (VGAKIT_DOS_FOLDER: `./vgakit run` gives the kit's picture folder when the
// user's has no sprite.pcx), where the program finds sprite.pcx.
#pragma once
#include "host/core/settings.h"
#include <string>

// With a DOS folder, makes the settings' paths absolute and the DOS folder the current one; then
// checks that no output names the program's picture, the key script or another output. Returns
// the folder for the window's keys' files: the one the program was started in, empty when that
// is the current one. Throws host_error naming the setting for a folder that cannot be entered
// or outputs that would clash.
std::string settle_places(host_settings& s);
