// What the window tests need beside xdotool and ImageMagick:
//
//   window_tool close WINDOW_ID
//       asks the window to close as a window manager's close button does (WM_DELETE_WINDOW).
//   window_tool match SHOT.png CAPTURE_DIR FIRST LAST
//       finds the captured frame in FIRST..LAST that the screenshot of the window's client area
//       shows: 320x200 stretched to 4:3 at the screenshot's size, every frame pixel checked at
//       the centre of the area it covers. Prints the frame's number; exit 1 when none matches.
//   window_tool same PNG RAW
//       whether a 320x200 PNG (the screenshot key's file) holds exactly the captured frame RAW.
#include "host/frame.h"
#include "tests/support/test_support.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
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

// Frame pixels whose colour differs at the centre of the area they cover in the screenshot.
std::size_t mismatches(const rgb_image& shot, const std::vector<byte>& frame) {
    std::size_t wrong = 0;
    for (unsigned y = 0; y < 200; ++y) {
        unsigned sy = unsigned((y + 0.5) * shot.height / 200);
        for (unsigned x = 0; x < 320; ++x) {
            unsigned sx = unsigned((x + 0.5) * shot.width / 320);
            if (std::memcmp(shot.at(sx, sy), &frame[3 * (x + 320 * std::size_t(y))], 3) != 0) {
                ++wrong;
            }
        }
    }
    return wrong;
}

int match(const char* shot_path, const char* capture_dir, long first, long last) {
    rgb_image shot;
    if (!read_png(shot_path, shot)) return 2;
    std::size_t best = 64000;
    long best_n = 0;
    for (long n = last; n >= first && n > 0; --n) {
        if (!frame_exists(capture_dir, std::uint64_t(n))) continue;
        std::size_t wrong = mismatches(shot, expected_rgb(load_frame(capture_dir, std::uint64_t(n))));
        if (wrong == 0) {
            std::printf("%ld\n", n);
            return 0;
        }
        if (wrong < best) {
            best = wrong;
            best_n = n;
        }
    }
    std::fprintf(stderr, "window_tool: no frame in %ld..%ld matches %s (%ux%u); best: frame %ld "
                         "with %zu of 64000 pixels wrong\n",
                 first, last, shot_path, shot.width, shot.height, best_n, best);
    return 1;
}

int same(const char* png_path, const char* raw_path) {
    rgb_image image;
    if (!read_png(png_path, image)) return 2;
    std::filesystem::path raw(raw_path);
    std::string stem = raw.stem().string();
    captured_frame f = load_frame(raw.parent_path().string(), std::strtoull(stem.c_str(), nullptr, 10));
    if (image.width != 320 || image.height != 200 || image.rgb != expected_rgb(f)) {
        std::fprintf(stderr, "window_tool: %s (%ux%u) is not the frame %s\n", png_path,
                     image.width, image.height, raw_path);
        return 1;
    }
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

} // namespace

int run(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "close" && argc == 3) return close_window(argv[2]);
    if (command == "match" && argc == 6) {
        return match(argv[2], argv[3], std::atol(argv[4]), std::atol(argv[5]));
    }
    if (command == "same" && argc == 4) return same(argv[2], argv[3]);
    std::fprintf(stderr, "usage: window_tool close ID | match SHOT DIR FIRST LAST | same PNG RAW\n");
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
