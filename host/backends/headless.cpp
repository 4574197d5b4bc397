// Headless: nothing is shown and no live keys come; the frames reach only the outputs the
// settings ask for. The host never paces a headless run.
#include "host/backends/backend.h"
#include "host/core/real_time.h"

namespace {

class headless_backend final : public display_backend {
public:
    void present(const byte*, const byte*) override {}
    void poll(std::vector<byte>&, backend_requests&) override {}
    void sleep_until_ns(std::uint64_t t_ns) override { host_real_sleep_until_ns(t_ns); }
};

} // namespace

std::unique_ptr<display_backend> open_headless_backend() {
    return std::make_unique<headless_backend>();
}
