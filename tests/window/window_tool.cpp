// What the window tests need beside xdotool and ImageMagick:
//
//   window_tool close WINDOW_ID
//       asks the window to close as a window manager's close button does (WM_DELETE_WINDOW).
//   window_tool wm
//       a window manager of the least kind, for the fullscreen toggle (Xvfb has none): maps
//       and configures windows as they ask, and makes a window that asks for the EWMH
//       fullscreen state (_NET_WM_STATE_FULLSCREEN) cover the screen, and gives it its old
//       place back when it asks to leave it. Prints "ready" once it manages the screen.
//   window_tool match SHOT.png CAPTURE_DIR FIRST LAST
//       finds the captured frame in FIRST..LAST that the screenshot of the window's client area
//       shows, every pixel of it: the frame in the largest 4:3 view that fits the screenshot's
//       size, centred, nearest-pixel scaled, and black around it (host/frame.h). Prints the
//       frame's number; exit 1 when none matches.
//   window_tool same PNG RAW
//       whether a 320x200 PNG (the screenshot key's file) holds exactly the captured frame RAW.
//   window_tool crop SHOT.png WIDTH OUT.png
//       the screenshot's left WIDTH columns (the frame's part of a window showing the monitor).
//   window_tool swatches SHOT.png X RAW
//       whether every colour of the DAC of captured frame RAW shows in the screenshot right of
//       column X (the monitor panel's swatches); prints the number of distinct colours.
#include "host/backends/window/frame_scaler.h"
#include "tests/support/test_support.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <png.h>
#include <string>
#include <vector>

namespace {

struct rgb_image {
    unsigned width = 0, height = 0;
    std::vector<byte> rgb;
    const byte* at(unsigned x, unsigned y) const { return &rgb[3 * (std::size_t(y) * width + x)]; }
};

bool read_png(const char* path, rgb_image& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path)) {
        std::fprintf(stderr, "window_tool: %s: %s\n", path, png.message);
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    image.width = png.width;
    image.height = png.height;
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "window_tool: %s: %s\n", path, png.message);
        return false;
    }
    return true;
}

std::vector<byte> expected_rgb(const captured_frame& f) {
    std::vector<byte> rgb(rgb_frame_bytes);
    frame_to_rgb(f.pixels.data(), f.dac.data(), rgb.data());
    return rgb;
}

// Screenshot pixels that differ from the frame as the window should show it.
struct difference {
    std::size_t wrong = 0;
    unsigned x = 0, y = 0; // the first one, row by row
};

difference mismatches(const rgb_image& shot, const std::vector<byte>& frame) {
    static const byte black[3] = {0, 0, 0};
    frame_view v = fit_frame(int(shot.width), int(shot.height));
    difference d;
    for (unsigned y = 0; y < shot.height; ++y) {
        int dy = int(y) - v.y;
        for (unsigned x = 0; x < shot.width; ++x) {
            int dx = int(x) - v.x;
            const byte* want = black;
            if (dx >= 0 && dx < v.width && dy >= 0 && dy < v.height) {
                std::size_t p = std::size_t(frame_column_at(dx, v.width)) +
                                320 * std::size_t(frame_row_at(dy, v.height));
                want = &frame[3 * p];
            }
            if (std::memcmp(shot.at(x, y), want, 3) != 0 && d.wrong++ == 0) {
                d.x = x;
                d.y = y;
            }
        }
    }
    return d;
}

int match(const char* shot_path, const char* capture_dir, long first, long last) {
    rgb_image shot;
    if (!read_png(shot_path, shot)) return 2;
    difference best;
    best.wrong = std::size_t(-1);
    long best_n = 0;
    for (long n = last; n >= first && n > 0; --n) {
        if (!frame_exists(capture_dir, std::uint64_t(n))) continue;
        difference d = mismatches(shot, expected_rgb(load_frame(capture_dir, std::uint64_t(n))));
        if (d.wrong == 0) {
            std::printf("%ld\n", n);
            return 0;
        }
        if (d.wrong < best.wrong) {
            best = d;
            best_n = n;
        }
    }
    if (best_n == 0) {
        std::fprintf(stderr, "window_tool: no captured frame in %ld..%ld\n", first, last);
        return 1;
    }
    std::fprintf(stderr,
                 "window_tool: no frame in %ld..%ld matches %s (%ux%u); best: frame %ld "
                 "with %zu of %u pixels wrong, the first at %u,%u\n",
                 first, last, shot_path, shot.width, shot.height, best_n, best.wrong,
                 shot.width * shot.height, best.x, best.y);
    return 1;
}

int same(const char* png_path, const char* raw_path) {
    rgb_image image;
    if (!read_png(png_path, image)) return 2;
    std::filesystem::path raw(raw_path);
    std::string stem = raw.stem().string();
    captured_frame f = load_frame(raw.parent_path().string(),
                                  std::strtoull(stem.c_str(), nullptr, 10));
    if (image.width != 320 || image.height != 200 || image.rgb != expected_rgb(f)) {
        std::fprintf(stderr, "window_tool: %s (%ux%u) is not the frame %s\n", png_path, image.width,
                     image.height, raw_path);
        return 1;
    }
    return 0;
}

bool write_png(const char* path, const rgb_image& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, path, 0, image.rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "window_tool: %s: %s\n", path, png.message);
        return false;
    }
    return true;
}

int crop(const char* shot_path, long width, const char* out_path) {
    rgb_image shot;
    if (!read_png(shot_path, shot)) return 2;
    if (width <= 0 || width > long(shot.width)) {
        std::fprintf(stderr, "window_tool: %s is %u wide, not %ld or more\n", shot_path, shot.width,
                     width);
        return 1;
    }
    rgb_image left;
    left.width = unsigned(width);
    left.height = shot.height;
    for (unsigned y = 0; y < shot.height; ++y)
        left.rgb.insert(left.rgb.end(), shot.at(0, y), shot.at(0, y) + 3 * std::size_t(width));
    return write_png(out_path, left) ? 0 : 2;
}

int swatches(const char* shot_path, long x0, const char* raw_path) {
    rgb_image shot;
    if (!read_png(shot_path, shot)) return 2;
    std::filesystem::path raw(raw_path);
    captured_frame f = load_frame(raw.parent_path().string(),
                                  std::strtoull(raw.stem().string().c_str(), nullptr, 10));
    auto key = [](const byte* c) { return unsigned(c[0]) << 16 | unsigned(c[1]) << 8 | c[2]; };
    std::map<unsigned, bool> seen;
    for (int i = 0; i < 256; ++i) {
        byte c[3];
        for (int k = 0; k < 3; ++k) c[k] = expand_dac_component(f.dac[std::size_t(3 * i + k)]);
        seen[key(c)] = false;
    }
    for (unsigned y = 0; y < shot.height; ++y) {
        for (unsigned x = unsigned(std::max(0L, x0)); x < shot.width; ++x) {
            auto it = seen.find(key(shot.at(x, y)));
            if (it != seen.end()) it->second = true;
        }
    }
    for (const auto& [colour, shown] : seen) {
        if (!shown) {
            std::fprintf(stderr, "window_tool: colour %06x of the DAC is not right of column %ld\n",
                         colour, x0);
            return 1;
        }
    }
    std::printf("%zu\n", seen.size());
    return 0;
}

int close_window(const char* id_text) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window_tool: cannot open the display\n");
        return 2;
    }
    Window window = Window(std::strtoul(id_text, nullptr, 0));
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &e);
    XCloseDisplay(display);
    return 0;
}

int wm_error(Display*, XErrorEvent* e) {
    // A window may be gone by the time its request is handled; a second window manager on the
    // screen is the one error that matters, and XSync below sees it first.
    if (e->error_code == BadAccess && e->request_code == 2 /* X_ChangeWindowAttributes */) {
        std::fprintf(stderr, "window_tool: another window manager runs on this screen\n");
        std::exit(2);
    }
    return 0;
}

int window_manager() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "window_tool: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(wm_error);
    Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(d, False);
    Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    Atom fullscreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    Atom supported[] = {state, fullscreen};
    XChangeProperty(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(supported), 2);
    // The EWMH sign that a compliant window manager runs: a window of its own that names it.
    Window check = XCreateSimpleWindow(d, root, -1, -1, 1, 1, 0, 0, 0);
    Atom check_atom = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    for (Window w : {root, check}) {
        XChangeProperty(d, w, check_atom, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&check), 1);
    }
    const char name[] = "window_tool";
    XChangeProperty(d, check, XInternAtom(d, "_NET_WM_NAME", False),
                    XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(name), int(sizeof name - 1));
    XSync(d, False);
    std::printf("ready\n");
    std::fflush(stdout);

    struct place {
        int x, y;
        unsigned w, h;
    };
    std::map<Window, place> before_fullscreen;
    int screen_w = DisplayWidth(d, DefaultScreen(d)), screen_h = DisplayHeight(d, DefaultScreen(d));
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MapRequest) {
            XMapWindow(d, e.xmaprequest.window);
        } else if (e.type == ConfigureRequest) {
            const XConfigureRequestEvent& r = e.xconfigurerequest;
            XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
            XConfigureWindow(d, r.window, unsigned(r.value_mask), &c);
        } else if (e.type == ClientMessage && e.xclient.message_type == state &&
                   (Atom(e.xclient.data.l[1]) == fullscreen ||
                    Atom(e.xclient.data.l[2]) == fullscreen)) {
            Window w = e.xclient.window;
            long action = e.xclient.data.l[0]; // 0 remove, 1 add, 2 toggle
            bool now = before_fullscreen.count(w) != 0;
            bool want = action == 2 ? !now : action == 1;
            if (want && !now) {
                Window r;
                int x, y;
                unsigned width, height, border, depth;
                if (!XGetGeometry(d, w, &r, &x, &y, &width, &height, &border, &depth)) continue;
                before_fullscreen[w] = {x, y, width, height};
                XChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&fullscreen), 1);
                XMoveResizeWindow(d, w, 0, 0, unsigned(screen_w), unsigned(screen_h));
            } else if (!want && now) {
                place p = before_fullscreen[w];
                before_fullscreen.erase(w);
                XDeleteProperty(d, w, state);
                XMoveResizeWindow(d, w, p.x, p.y, p.w, p.h);
            }
        } else if (e.type == DestroyNotify) {
            before_fullscreen.erase(e.xdestroywindow.window);
        }
        XFlush(d);
    }
}

} // namespace

int run(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "close" && argc == 3) return close_window(argv[2]);
    if (command == "wm" && argc == 2) return window_manager();
    if (command == "match" && argc == 6) {
        return match(argv[2], argv[3], std::atol(argv[4]), std::atol(argv[5]));
    }
    if (command == "same" && argc == 4) return same(argv[2], argv[3]);
    if (command == "crop" && argc == 5) return crop(argv[2], std::atol(argv[3]), argv[4]);
    if (command == "swatches" && argc == 5) return swatches(argv[2], std::atol(argv[3]), argv[4]);
    std::fprintf(stderr,
                 "usage: window_tool close ID | wm | match SHOT DIR FIRST LAST | same PNG RAW | "
                 "crop SHOT WIDTH OUT | swatches SHOT X RAW\n");
    return 2;
}

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "window_tool: %s\n", e.what());
        return 2;
    }
}
