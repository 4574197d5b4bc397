// Headless: nothing is shown and no live keys come; the frames reach only the capture files.
#include "host/backend.h"

namespace {

class headless_backend final : public display_backend {
public:
    void present(const byte*, const byte*) override {}
    void poll(std::vector<byte>&, backend_requests&) override {}
};

} // namespace

std::unique_ptr<display_backend> open_headless_backend() {
    return std::make_unique<headless_backend>();
}
