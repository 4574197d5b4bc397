// Mode setting, the frame-buffer binding, whole-surface copy and clear, and the retrace wait.
#include "gfx32/velmor.h"
#include "guarded_surface.h"
#include "pc/hw/clock.h"
#include "pc/dpmi/dpmi_host.h"
#include "pc/hw/vga.h"
#include "tests/support/machine_fixture.h"
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace {

using surfaces = protected_mode_test;

TEST_F(surfaces, setmode_goes_through_the_simulated_real_mode_interrupt) {
    dpmi_trace_start();
    Setmode(0x13);
    EXPECT_EQ(vga_mode(), 0x13);
    Setmode(3);
    EXPECT_EQ(vga_mode(), 0x03);
    EXPECT_EQ(dpmi_trace_stop(), (std::vector<word>{0x0300, 0x0300}));
}

TEST_F(surfaces, initmg_binds_screen_to_the_video_memory) {
    initmg();
    EXPECT_EQ(screen, vga_memory());
}

class surfaces_cleared : public protected_mode_test, public ::testing::WithParamInterface<int> {};

TEST_P(surfaces_cleared, cls_then_flip_leaves_every_frame_buffer_byte_the_colour) {
    byte colour = byte(GetParam());
    initmg();
    Setmode(0x13);
    std::memset(screen, colour ^ 0x5A, 64000);
    guarded_surface back(byte(colour + 1));
    cls(back.pixels(), colour);
    flip(back.pixels(), screen);
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(screen[i], colour) << "offset " << i;
    EXPECT_TRUE(back.guards_intact());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(colours, surfaces_cleared, ::testing::Values(0, 1, 0x3F, 0x80, 0xFF));
// clang-format on

struct copy_routine {
    std::string name;
    void (*copy)(scrntype, scrntype);
};
void PrintTo(const copy_routine& c, std::ostream* os) { *os << c.name; }

class surface_copies : public protected_mode_test,
                       public ::testing::WithParamInterface<copy_routine> {};

TEST_P(surface_copies, copy_leaves_the_source_and_makes_the_destination_equal) {
    guarded_surface source, destination(0xC3);
    source.fill_with_pattern();
    std::vector<byte> before = source.contents();
    GetParam().copy(source.pixels(), destination.pixels());
    EXPECT_EQ(source.contents(), before);
    EXPECT_EQ(destination.contents(), before);
    EXPECT_TRUE(source.guards_intact());
    EXPECT_TRUE(destination.guards_intact());
}

// The guards the library's tests and fuzz targets rely on see a changed byte at either end of
// either guard, whatever its new value.
TEST(guarded_surfaces, a_changed_guard_byte_at_either_end_shows) {
    constexpr auto guard = std::ptrdiff_t(guarded_surface::guard_bytes);
    constexpr auto size = std::ptrdiff_t(guarded_surface::surface_bytes);
    for (std::ptrdiff_t offset :
         {-guard, -guard + 1, std::ptrdiff_t(-1), size, size + 1, size + guard - 1}) {
        for (int delta : {1, 0x80, 0xFF}) {
            guarded_surface s;
            EXPECT_TRUE(s.guards_intact());
            std::fill_n(s.pixels(), size, byte(0xFF));
            EXPECT_TRUE(s.guards_intact());
            s.change_outside(offset, byte(delta));
            EXPECT_FALSE(s.guards_intact()) << "offset " << offset << " delta " << delta;
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(routines, surface_copies,
                         ::testing::Values(copy_routine{"flip", flip},
                                           copy_routine{"near_scrcpy", near_scrcpy}),
                         [](const auto& info) { return info.param.name; });
// clang-format on

// Where waitretrace left the headless clock: which retrace has begun, and whether the read it
// returned at was the first one inside that retrace.
struct retrace_position {
    std::uint64_t retrace;
    bool in_retrace;
    bool first_read_inside;
};

retrace_position position_now() {
    std::uint64_t t = clock_now_ns();
    return {retraces_begun(t), in_retrace(t), !in_retrace(t - status_read_step_ns)};
}

TEST_F(surfaces, waitretrace_outside_a_retrace_returns_at_the_start_of_the_next) {
    ASSERT_FALSE(in_retrace(clock_now_ns()));
    waitretrace();
    retrace_position p = position_now();
    EXPECT_EQ(p.retrace, 1u);
    EXPECT_TRUE(p.in_retrace);
    EXPECT_TRUE(p.first_read_inside);
}

TEST_F(surfaces, waitretrace_during_a_retrace_waits_for_the_next_one) {
    waitretrace();
    // The retrace lasts two status reads: the clock is still inside retrace 1.
    ASSERT_TRUE(in_retrace(clock_now_ns() + status_read_step_ns));
    waitretrace();
    retrace_position p = position_now();
    EXPECT_EQ(p.retrace, 2u);
    EXPECT_TRUE(p.in_retrace);
    EXPECT_TRUE(p.first_read_inside);
}

} // namespace
