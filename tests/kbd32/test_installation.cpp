// Installing and removing the handler, and what it does on the machine on each interrupt: the
// DPMI services it calls, its port accesses, the previous handlers it runs and the type-ahead
// buffer it empties.
#include "driver_machine.h"
#include "pc/bios/bios_keyboard.h"
#include "pc/hw/code_registry.h"
#include "pc/hw/cpu.h"
#include "pc/dos/dos.h"
#include "pc/dpmi/dpmi_host.h"
#include "pc/hw/address_space.h"
#include "pc/hw/io_bus.h"
#include "pc/pc_facts.h"
#include "pc/watch.h"
#include <string>
#include <vector>

namespace {

using services = std::vector<word>;

constexpr far_ptr spy_address = {0x0000, 0x7000};

pm_address pm_vector_9() {
    pm_address v{};
    dpmi_get_pm_vector(9, v);
    return v;
}

// The keystrokes in the type-ahead buffer, oldest first (scan code high, character low).
std::vector<word> type_ahead() {
    std::vector<word> keystrokes;
    word at = peek_word(bios_data_segment, bda_buffer_head);
    word tail = peek_word(bios_data_segment, bda_buffer_tail);
    while (at != tail) {
        keystrokes.push_back(peek_word(bios_data_segment, at));
        at = word(at + 2 == bda_buffer_end ? bda_buffer_start : at + 2);
    }
    return keystrokes;
}

struct saved_driver_data {
    keyarray keyb_copy, oldkeyb_copy;
    byte queue[20], count, event;
    saved_driver_data() {
        std::memcpy(keyb_copy, keyb, sizeof keyb);
        std::memcpy(oldkeyb_copy, oldkeyb, sizeof oldkeyb);
        std::memcpy(queue, keyspressed, sizeof queue);
        count = numkeyspressed;
        event = keyevent;
    }
    bool unchanged() const {
        return std::memcmp(keyb_copy, keyb, sizeof keyb) == 0 &&
               std::memcmp(oldkeyb_copy, oldkeyb, sizeof oldkeyb) == 0 &&
               std::memcmp(queue, keyspressed, sizeof queue) == 0 && count == numkeyspressed &&
               event == keyevent;
    }
};

TEST_F(driver_test, kb_init_and_kb_exit_make_and_undo_the_hook_with_interrupts_off) {
    pm_address original = pm_vector_9();
    dpmi_get_and_disable_virtual_interrupts(); // kb_init enables them whatever they were
    dpmi_trace_start();
    kb_init();
    EXPECT_EQ(dpmi_trace_stop(),
              (services{0x0900, 0x0204, 0x0600, 0x0600, 0x0204, 0x0205, 0x0200, 0x0901}));
    EXPECT_EQ(kb_installed, 1);
    EXPECT_TRUE(interrupts_enabled());
    EXPECT_FALSE(pm_vector_9() == original);

    dpmi_trace_start();
    kb_exit();
    EXPECT_EQ(dpmi_trace_stop(), (services{0x0900, 0x0205, 0x0901}));
    EXPECT_EQ(kb_installed, 0);
    EXPECT_TRUE(interrupts_enabled());
    EXPECT_EQ(pm_vector_9(), original);
}

TEST_F(driver_test, after_kb_exit_states_stay_and_bytes_go_to_the_bios_alone) {
    pm_address original = pm_vector_9();
    kb_init();
    for (byte b : {0x1E, 0x30, 0x9E}) key_byte(b);
    saved_driver_data before;
    kb_exit();
    EXPECT_EQ(pm_vector_9(), original);
    EXPECT_TRUE(before.unchanged());
    EXPECT_EQ(keyb[0x30], 1);

    key_byte(0x20); // D: one run of the BIOS handler, one keystroke, nothing for the driver
    EXPECT_TRUE(before.unchanged());
    EXPECT_EQ(type_ahead(), (std::vector<word>{0x2064}));
}

TEST_F(driver_test, second_kb_init_is_ignored) {
    pm_address original = pm_vector_9();
    kb_init();
    pm_address hooked = pm_vector_9();
    key_byte(0x1E);
    dpmi_trace_start();
    kb_init();
    EXPECT_EQ(dpmi_trace_stop(), services{});
    EXPECT_EQ(pm_vector_9(), hooked);
    EXPECT_EQ(keyb[0x1E], 1); // not cleared
    EXPECT_EQ(kb_installed, 1);
    key_byte(0x30); // the handler runs once for it, not twice
    EXPECT_EQ(numkeyspressed, 2);
    kb_exit();
    EXPECT_EQ(pm_vector_9(), original);
}

TEST_F(driver_test, kb_exit_before_kb_init_is_ignored) {
    pm_address original = pm_vector_9();
    dpmi_trace_start();
    kb_exit();
    EXPECT_EQ(dpmi_trace_stop(), services{});
    EXPECT_EQ(pm_vector_9(), original);
    kb_init();
    kb_exit();
    dpmi_trace_start();
    kb_exit(); // a second one has nothing to put back either
    EXPECT_EQ(dpmi_trace_stop(), services{});
    EXPECT_EQ(pm_vector_9(), original);
}

TEST_F(driver_test, refused_hook_is_reported_and_leaves_nothing_installed) {
    power_on({.mode = cpu_mode::protected_mode, .refuse_interrupt_hook = true});
    pm_address original = pm_vector_9();
    dpmi_trace_start();
    kb_init();
    EXPECT_EQ(dpmi_trace_stop(), (services{0x0900, 0x0204, 0x0901}));
    EXPECT_EQ(kb_installed, 0);
    EXPECT_TRUE(interrupts_enabled());
    EXPECT_EQ(pm_vector_9(), original);
    key_byte(0x1E);
    EXPECT_EQ(keyb[0x1E], 0);
    EXPECT_EQ(type_ahead(), (std::vector<word>{0x1E61}));
    dpmi_trace_start();
    kb_exit();
    EXPECT_EQ(dpmi_trace_stop(), services{});
    EXPECT_EQ(pm_vector_9(), original);
}

// What happens on the machine during one interrupt, in order: H the interrupt taken, D a DOS
// call, R a read of port 60h, C the call of the previous real-mode handler (0302h).
std::string interrupt_steps;
const machine_watch step_watch = {
    .port =
        [](word port, byte, bool write) {
            if (port == keyboard_data_port && !write) interrupt_steps += 'R';
        },
    .interrupt_enter =
        [](byte n, const regs&) {
            if (n == 0x21) interrupt_steps += 'D';
        },
    .hardware_interrupt = [](byte, watched_address) { interrupt_steps += 'H'; },
    .dpmi_enter =
        [](const dpmi_event& e) {
            if (e.function == 0x0302) interrupt_steps += 'C';
        },
};

// The DOS functions the handler calls, through a routine in front of DOS's own. They come
// before the handler reads port 60h, so that the previous handler's two runs (R after C, and the
// reflection's R) read the byte soon after the driver, and virtual interrupts stay disabled to
// the return.
TEST_F(driver_test, handler_empties_the_type_ahead_buffer_through_dos_before_it_reads_port_60h) {
    std::vector<byte> dos_functions;
    place_code(spy_address, [&] {
        dos_functions.push_back(high_byte(service_regs().ax));
        call_interrupt_routine(dos_entry);
    });
    set_vector(0x21, spy_address);
    kb_init();
    watch_machine(&step_watch);

    interrupt_steps.clear();
    dpmi_trace_start();
    key_byte(0x1E); // A: nothing waits yet; the BIOS then stores two keystrokes
    EXPECT_EQ(dpmi_trace_stop(), (services{0x0900, 0x0300, 0x0302}));
    EXPECT_EQ(dos_functions, (std::vector<byte>{0x0B}));
    EXPECT_EQ(interrupt_steps, "HDRCRR");

    dos_functions.clear();
    interrupt_steps.clear();
    dpmi_trace_start();
    key_byte(0x9E);
    EXPECT_EQ(dpmi_trace_stop(),
              (services{0x0900, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0302}));
    EXPECT_EQ(dos_functions, (std::vector<byte>{0x0B, 0x07, 0x0B, 0x07, 0x0B}));
    EXPECT_EQ(interrupt_steps, "HDDDDDRCRR");
    unwatch_machine(&step_watch);
}

// A routine in front of the BIOS handler, in place before kb_init so that the driver takes it
// for the previous real-mode handler.
TEST_F(driver_test, previous_handler_runs_twice_per_byte_and_the_next_interrupt_empties_buffer) {
    int runs = 0;
    place_code(spy_address, [&] {
        ++runs;
        call_interrupt_routine(bios_keyboard_handler);
    });
    set_vector(9, spy_address);
    kb_init();

    key_byte(0x1E); // A
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(type_ahead(), (std::vector<word>{0x1E61, 0x1E61}));
    key_byte(0x9E);
    EXPECT_EQ(runs, 4);
    EXPECT_EQ(type_ahead(), std::vector<word>{});
    EXPECT_FALSE(bios_keystroke_waiting());
}

// The port trace is cut at each entry and exit of the previous handler, so what lies outside
// its runs is the driver's.
TEST_F(driver_test, driver_reads_port_60h_once_per_interrupt_and_writes_no_port) {
    std::vector<port_access> driver_part;
    int runs = 0;
    auto cut = [&](std::vector<port_access>* keep) {
        std::vector<port_access> part = port_trace_stop();
        if (keep) keep->insert(keep->end(), part.begin(), part.end());
        port_trace_start();
    };
    place_code(spy_address, [&] {
        ++runs;
        cut(&driver_part);
        call_interrupt_routine(bios_keyboard_handler);
        cut(nullptr);
    });
    set_vector(9, spy_address);
    kb_init();

    port_trace_start();
    key_byte(0x1E);
    key_byte(0x9E);
    cut(&driver_part);
    port_trace_stop();
    EXPECT_EQ(runs, 4);
    EXPECT_EQ(driver_part, (std::vector<port_access>{{0x60, 0x1E, false}, {0x60, 0x9E, false}}));
}

// The previous handler puts a break code on the line while the handler is calling it, and
// acknowledges the interrupt: with virtual interrupts still disabled, that interrupt waits until
// the chain has returned and the hook's stack is free, and reaches the driver.
TEST_F(driver_test, byte_arriving_during_the_previous_handler_reaches_the_driver_after_it) {
    int runs = 0;
    place_code(spy_address, [&] {
        if (++runs == 1) keyboard_put_on_line(0x9E);
        call_interrupt_routine(bios_keyboard_handler);
    });
    set_vector(9, spy_address);
    kb_init();
    watch_machine(&step_watch);

    interrupt_steps.clear();
    key_byte(0x1E);
    unwatch_machine(&step_watch);
    EXPECT_EQ(runs, 4);                         // two runs for each byte
    EXPECT_EQ(interrupt_steps, "HDRCRRHDRCRR"); // one interrupt after the other, not nested
    EXPECT_EQ(keystate(0x1E), 3);               // released since last looked at
    EXPECT_EQ(keystate(0x1E), 0);
    EXPECT_EQ(numkeyspressed, 1);
}

} // namespace
