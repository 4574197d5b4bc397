// Delivery of the keyboard interrupt at interrupt points: the interrupt flag, the PIC's
// in-service state and end of interrupt, handlers placed at code addresses, machine faults.
#include "tests/support/machine_fixture.h"
#include "pc/pc_facts.h"
#include "pc/hw/code_registry.h"
#include "pc/hw/cpu.h"
#include "pc/hw/cpu.h"
#include "pc/hw/pic.h"
#include "pc/hw/keyboard_controller.h"
#include "pc/hw/io_bus.h"
#include <vector>

namespace {

std::vector<byte> seen;
bool acknowledge = true;

// A minimal keyboard handler: reads the byte, signals end of interrupt.
void recording_handler() {
    seen.push_back(port_in(keyboard_data_port));
    if (acknowledge) port_out(0x20, 0x20);
}

class interrupt_test : public machine_test {
protected:
    void SetUp() override {
        machine_test::SetUp();
        seen.clear();
        acknowledge = true;
        set_vector(9, code_address(recording_handler));
    }
};

} // namespace

TEST_F(interrupt_test, queued_bytes_reach_the_handler_one_interrupt_each_in_order) {
    for (byte b : {0x1E, 0x9E, 0xE0, 0x48}) keyboard_send(b);
    interrupt_point();
    EXPECT_EQ(seen, (std::vector<byte>{0x1E, 0x9E, 0xE0, 0x48}));
}

TEST_F(interrupt_test, nothing_is_delivered_while_interrupts_are_disabled) {
    disable_interrupts();
    keyboard_send(0x1E);
    interrupt_point();
    EXPECT_TRUE(seen.empty());
    enable_interrupts(); // an interrupt point: the byte comes at once
    EXPECT_EQ(seen, (std::vector<byte>{0x1E}));
}

TEST_F(interrupt_test, without_end_of_interrupt_no_further_byte_is_delivered) {
    acknowledge = false;
    keyboard_send(0x1E);
    keyboard_send(0x30);
    interrupt_point();
    EXPECT_EQ(seen, (std::vector<byte>{0x1E}));
    EXPECT_TRUE(pic_irq1_in_service());
    port_out(0x20, 0x20);
    interrupt_point();
    EXPECT_EQ(seen, (std::vector<byte>{0x1E, 0x30}));
}

TEST_F(interrupt_test, the_handler_runs_with_interrupts_disabled_and_the_flag_comes_back) {
    static bool flag_inside = true;
    set_vector(9, code_address([] {
                   flag_inside = interrupts_enabled();
                   port_out(0x20, 0x20);
               }));
    keyboard_send(0x1E);
    interrupt_point();
    EXPECT_FALSE(flag_inside);
    EXPECT_TRUE(interrupts_enabled());
}

TEST_F(interrupt_test, a_vector_naming_no_code_is_a_machine_fault) {
    set_vector(9, {0x1234, 0x5678});
    keyboard_send(0x1E);
    try {
        interrupt_point();
        ADD_FAILURE() << "no fault";
    } catch (const machine_stopped& stop) {
        EXPECT_EQ(stop.status, stop_status_machine_fault);
        EXPECT_NE(std::string(stop.what()).find("5678:1234"), std::string::npos);
    }
}

TEST_F(interrupt_test, a_software_interrupt_passes_its_register_image_both_ways) {
    place_code({0x0010, 0x0900}, [] {
        regs& r = service_regs();
        r.bx = word(r.ax + 1);
        r.flags |= carry_flag;
    });
    set_vector(0x60, {0x0010, 0x0900});
    regs r{};
    r.ax = 41;
    raise_interrupt(0x60, r);
    EXPECT_EQ(r.bx, 42);
    EXPECT_TRUE(r.flags & carry_flag);
    EXPECT_TRUE(interrupts_enabled());
}

// A reset forgets every claim, also of a port claimed twice or claimed again after a reset,
// and the devices' own ports are claimed afresh.
TEST_F(interrupt_test, a_reset_forgets_every_port_claim) {
    static int writes = 0;
    writes = 0;
    port_reader reader = [](word) -> byte { return 0x42; };
    port_writer writer = [](word, byte) { ++writes; };
    claim_port(0x1234, reader, writer);
    claim_port(0x1234, reader, writer);
    claim_port(0xFFFF, reader, nullptr);
    EXPECT_EQ(port_in(0x1234), 0x42);
    power_on();
    EXPECT_EQ(port_in(0x1234), 0xFF);
    EXPECT_EQ(port_in(0xFFFF), 0xFF);
    port_out(0x1234, 1);
    EXPECT_EQ(writes, 0);
    claim_port(0x1234, reader, writer);
    port_out(0x1234, 1);
    EXPECT_EQ(writes, 1);
    power_on();
    port_out(0x1234, 1);
    EXPECT_EQ(port_in(0x1234), 0xFF);
    EXPECT_EQ(writes, 1);
    keyboard_send(0x1E);
    EXPECT_EQ(port_in(keyboard_data_port), 0x1E);
}
