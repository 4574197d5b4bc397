#include "host/backends/window/x11_window_manager.h"
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <vector>

namespace {

// A window manager that has gone may leave its check window's id on the root window: asking
// that window for its property is then an X error, which must not end the process (Xlib's
// default handler would).
bool request_failed = false;
int note_failure(Display*, XErrorEvent*) {
    request_failed = true;
    return 0;
}

// The 32-bit items of `name` on `w` when it is of `type`; none otherwise.
std::vector<unsigned long> property(Display* d, Window w, Atom name, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(d, w, name, 0, 1024, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data) {
        // Xlib hands 32-bit items as longs.
        const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
        if (actual == type && format == 32) items.assign(values, values + count);
        XFree(data);
    }
    return items;
}

} // namespace

bool window_manager_does_fullscreen(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* d = info.info.x11.display;
    Window root = DefaultRootWindow(d);
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    XSync(d, False);
    request_failed = false;
    int (*before)(Display*, XErrorEvent*) = XSetErrorHandler(note_failure);
    std::vector<unsigned long> manager = property(d, root, check, XA_WINDOW);
    bool alive = manager.size() == 1 &&
                 property(d, Window(manager[0]), check, XA_WINDOW) == manager;
    XSync(d, False);
    XSetErrorHandler(before);
    if (!alive || request_failed) return false;
    std::vector<unsigned long> supported =
        property(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM);
    Atom fullscreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    return std::find(supported.begin(), supported.end(), fullscreen) != supported.end();
}
