// The DPMI host and the extender's chained hook, as the 32-bit program uses them.
#include "tests/support/machine_fixture.h"
#include "pc/pc_facts.h"
#include "pc/hw/code_registry.h"
#include "pc/hw/cpu.h"
#include "pc/dpmi/dpmi_host.h"
#include "pc/dpmi/extender.h"
#include "pc/hw/cpu.h"
#include "pc/hw/pic.h"
#include "pc/hw/keyboard_controller.h"
#include "pc/hw/address_space.h"
#include "pc/hw/io_bus.h"
#include "pc/hw/vga.h"
#include <vector>

namespace {

using dpmi_test = protected_mode_test;

// Handlers append to this file-wide log. It outlives each fixture, so every test that reads it
// clears it first.
std::vector<int> calls;

} // namespace

TEST_F(dpmi_test, the_data_space_base_puts_linear_a0000_at_video_memory) {
    std::uintptr_t base = 0;
    ASSERT_TRUE(dpmi_get_segment_base(program_data_selector(), base));
    // The program's pointers are offsets from its data base, so a linear address becomes a pointer
    // by subtracting that base. The arithmetic is unsigned, so a base above A0000h still works by
    // wrapping round.
    byte* frame_buffer = reinterpret_cast<byte*>(std::uintptr_t(0xA0000) - base);
    EXPECT_EQ(frame_buffer, vga_memory());
    EXPECT_FALSE(dpmi_get_segment_base(0x1234, base));
}

TEST_F(dpmi_test, segment_limits_are_set_and_read_back_unless_refused) {
    std::uintptr_t before = segment_limit(program_data_selector());
    EXPECT_TRUE(dpmi_set_segment_limit(program_data_selector(), 0xFFFFFFFF));
    EXPECT_EQ(segment_limit(program_data_selector()), 0xFFFFFFFFu);
    EXPECT_TRUE(dpmi_set_segment_limit(program_data_selector(), before));
    // Restarts the machine with a host that refuses limit changes. The refused call must also
    // leave the limit at the value read at the start.
    power_on({.mode = cpu_mode::protected_mode, .refuse_segment_limit = true});
    EXPECT_FALSE(dpmi_set_segment_limit(program_data_selector(), 0xFFFFFFFF));
    EXPECT_EQ(segment_limit(program_data_selector()), before);
}

TEST_F(dpmi_test, a_simulated_real_mode_interrupt_sets_the_video_mode) {
    dpmi_real_mode_call r{};
    r.eax = 0x13;
    ASSERT_TRUE(dpmi_simulate_real_mode_interrupt(0x10, r));
    EXPECT_EQ(vga_mode(), graphics_mode_320x200);
}

TEST_F(dpmi_test, the_real_mode_call_structure_has_the_published_offsets) {
    // Padding anywhere would shift these offsets. For example, es at 34 and ip at 42 leave 8
    // bytes, room for exactly four words from es up to ip.
    EXPECT_EQ(offsetof(dpmi_real_mode_call, eax), 28u);
    EXPECT_EQ(offsetof(dpmi_real_mode_call, flags), 32u);
    EXPECT_EQ(offsetof(dpmi_real_mode_call, es), 34u);
    EXPECT_EQ(offsetof(dpmi_real_mode_call, ip), 42u);
    EXPECT_EQ(offsetof(dpmi_real_mode_call, cs), 44u);
    EXPECT_EQ(offsetof(dpmi_real_mode_call, ss), 48u);
}

TEST_F(dpmi_test, a_real_mode_procedure_runs_with_the_flags_of_its_iret_frame) {
    // Starts out true, so the false expected below also proves that the placed code ran.
    static bool flag_inside = true;
    place_code({0x0020, 0x0900}, [] { flag_inside = interrupts_enabled(); });
    // Zeroing the structure leaves its flags image at 0, with the interrupt flag clear. The
    // procedure therefore runs with interrupts off, and the caller's own flag must be back on
    // afterwards.
    dpmi_real_mode_call r{};
    r.cs = 0x0900;
    r.ip = 0x0020;
    ASSERT_TRUE(dpmi_call_real_mode_iret(r, 0));
    EXPECT_FALSE(flag_inside);
    EXPECT_TRUE(interrupts_enabled());
}

TEST_F(dpmi_test, virtual_interrupt_services_return_the_previous_state) {
    // Interrupts start enabled, and each call reports the state before its own change: 1 then 0
    // while disabling, 0 then 1 while enabling.
    EXPECT_EQ(dpmi_get_and_disable_virtual_interrupts(), 1);
    EXPECT_EQ(dpmi_get_and_disable_virtual_interrupts(), 0);
    EXPECT_EQ(dpmi_get_and_enable_virtual_interrupts(), 0);
    EXPECT_EQ(dpmi_get_and_enable_virtual_interrupts(), 1);
}

TEST_F(dpmi_test, the_default_protected_mode_handler_reflects_to_the_real_mode_vector) {
    calls.clear();
    // Only the real-mode vector is set here. The protected-mode one keeps its default, so the byte
    // can reach this code only by reflection.
    set_vector(9, code_address([] {
                   calls.push_back(port_in(keyboard_data_port));
                   port_out(0x20, 0x20);
               }));
    keyboard_send(0x2C);
    interrupt_point();
    EXPECT_EQ(calls, (std::vector<int>{0x2C}));
}

// The default handlers are a row of stubs in the host's code: interrupt n's at 100h + 8n, each
// reflecting its own interrupt, and nothing between them or past the last.
TEST_F(dpmi_test, each_default_handler_has_its_own_address_and_reflects_its_own_interrupt) {
    calls.clear();
    for (int n = 0; n < 256; ++n) {
        // Offsets four apart give every interrupt its own real-mode address, from 0900:0000 for 0
        // to 0900:03FC for 255.
        far_ptr at = {word(n * 4), 0x0900};
        place_code(at, [n] { calls.push_back(n); });
        set_vector(byte(n), at);
    }
    std::vector<int> expected;
    // Calling from 255 down to 0 makes the log's order come from these calls and not from the
    // order of placement above.
    for (int n = 255; n >= 0; --n) {
        pm_address v{};
        ASSERT_TRUE(dpmi_get_pm_vector(byte(n), v));
        EXPECT_EQ(v.offset, dword(0x100 + 8 * n));
        EXPECT_EQ(v.selector, host_code_selector);
        EXPECT_TRUE(pm_code_exists(v));
        call_pm_interrupt_routine(v);
        expected.push_back(n);
    }
    EXPECT_EQ(calls, expected);
    // Four near misses: the middle of stub 0, one stride before the first stub, 900h just past the
    // last stub at 8F8h, and stub 1's offset under the program's selector instead of the host's.
    for (pm_address at :
         {pm_address{0x104, host_code_selector}, pm_address{0xF8, host_code_selector},
          pm_address{0x100 + 256 * 8, host_code_selector},
          pm_address{0x108, program_code_selector()}}) {
        EXPECT_FALSE(pm_code_exists(at)) << at.offset;
        EXPECT_THROW(call_pm_interrupt_routine(at), machine_stopped) << at.offset;
    }
}

TEST_F(dpmi_test, the_chained_hook_calls_the_handler_then_the_previous_one) {
    calls.clear();
    set_vector(9, code_address([] {
                   calls.push_back(2);
                   port_out(0x20, 0x20);
               }));
    pm_address before{};
    dpmi_get_pm_vector(9, before);
    vector_record handler{};
    handler.pm_selector = program_code_selector();
    handler.pm_offset = pm_code_offset([] { calls.push_back(1); });
    dpmi_trace_start();
    ASSERT_EQ(extender_chain_pm_interrupt(9, handler), 0);
    // The two 0600h memory locks come before the vector is read with 0204h and replaced with
    // 0205h, so the memory is locked before an interrupt can reach the hook.
    EXPECT_EQ(dpmi_trace_stop(), (std::vector<word>{0x0600, 0x0600, 0x0204, 0x0205}));
    pm_address after{};
    dpmi_get_pm_vector(9, after);
    EXPECT_FALSE(after == before);
    keyboard_send(0x1E);
    interrupt_point();
    // The 1 is the hooked handler. The previous vector was the host's default, which reflects to
    // the real-mode code that logs 2 and signals end of interrupt.
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST_F(dpmi_test, an_interrupt_while_the_wrapper_stack_is_in_use_skips_the_handler) {
    calls.clear();
    set_vector(9, code_address([] {
                   calls.push_back(port_in(keyboard_data_port));
                   port_out(0x20, 0x20);
               }));
    vector_record handler{};
    handler.pm_selector = program_code_selector();
    // The handler acknowledges the interrupt and enables interrupts; a byte comes while it
    // still runs, at the interrupt point on the way out of the enabling service.
    handler.pm_offset = pm_code_offset([] {
        calls.push_back(-1);
        port_out(0x20, 0x20);
        // The new byte replaces 1Eh in the keyboard port at once, so no later read in this test
        // sees 1Eh.
        keyboard_put_on_line(0x9E);
        dpmi_get_and_enable_virtual_interrupts();
    });
    ASSERT_EQ(extender_chain_pm_interrupt(9, handler), 0);
    keyboard_send(0x1E);
    interrupt_point();
    // The handler ran once, for 1E; 9E went straight on to the real-mode handler.
    EXPECT_EQ(calls, (std::vector<int>{-1, 0x9E, 0x9E}));
}

TEST_F(dpmi_test, a_refused_hook_leaves_the_vector_alone) {
    power_on({.mode = cpu_mode::protected_mode, .refuse_interrupt_hook = true});
    pm_address before{}, after{};
    // Read after the restart, so both readings of the vector come from the refusing host.
    dpmi_get_pm_vector(9, before);
    vector_record handler{};
    handler.pm_selector = program_code_selector();
    handler.pm_offset = pm_code_offset([] {});
    EXPECT_NE(extender_chain_pm_interrupt(9, handler), 0);
    dpmi_get_pm_vector(9, after);
    EXPECT_TRUE(after == before);
}
