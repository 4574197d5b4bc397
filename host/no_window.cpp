// For executables built without a window (the tests): the display is always headless.
#include "host/backend.h"

bool window_backend_linked() { return false; }

std::unique_ptr<display_backend> open_window_backend(const window_options&) { return nullptr; }

std::unique_ptr<display_backend> open_page_backend() { return nullptr; }
