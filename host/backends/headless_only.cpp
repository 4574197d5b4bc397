// The backend library of executables built without a display (the tests): always headless.
#include "host/backends/backend.h"

bool display_available(display_kind kind) { return kind == display_kind::headless; }

std::unique_ptr<display_backend> open_display_backend(display_kind, const window_options&) {
    return open_headless_backend();
}
