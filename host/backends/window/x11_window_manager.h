// Whether a window manager puts the window in the fullscreen state when SDL asks for it. On X,
// SDL asks the window manager (the EWMH state _NET_WM_STATE_FULLSCREEN); with no window manager
// to hear it the window stays as it was while SDL draws for the whole screen, and only the
// frame's top-left part shows. The window then makes itself as large as the screen instead.
#pragma once
#include <SDL.h>

// True where a window manager that supports the fullscreen state runs on the window's X display
// (named by a live _NET_SUPPORTING_WM_CHECK window), and where the window is no X window at all
// (a Wayland compositor does it).
bool window_manager_does_fullscreen(SDL_Window* window);
