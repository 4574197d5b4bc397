// What an observer of the machine hears: port accesses with their values, software interrupts
// on the way in and out, hardware interrupts with the handler they went to, DPMI services with
// their values, in the order they happen; and nothing once it is removed.
#include "tests/support/machine_fixture.h"
#include "pc/pc_facts.h"
#include "pc/hw/code_registry.h"
#include "pc/hw/cpu.h"
#include "pc/hw/io_bus.h"
#include "pc/hw/keyboard_controller.h"
#include "pc/watch.h"
#include "platform/dpmi.h"
#include "platform/runtime32.h"
#include "tests/support/scratch_folder.h"
#include <string>
#include <vector>

namespace {

// The watch callbacks are plain functions with nowhere to keep state, so they all append to this
// one log. Its order is the order of events, which the tests compare whole.
std::vector<std::string> heard;

// Upper-case hex without prefix or leading zeros: 0x0013 gives "13" and 0 gives "0". Expected
// strings must be spelled the same way. 64 bits need at most 16 digits, so the buffer has room to
// spare.
std::string hex(unsigned long long v) {
    char text[24];
    std::snprintf(text, sizeof text, "%llX", v);
    return text;
}

void on_port(word port, byte value, bool write) {
    heard.push_back((write ? "out " : "in ") + hex(port) + " " + hex(value));
}
// AX is read at the moment of the call, so this line shows what the caller passed in and the "ret"
// line what the service left there.
void on_enter(byte n, const regs& r) { heard.push_back("int " + hex(n) + " ax=" + hex(r.ax)); }
void on_leave(byte n, const regs& r) { heard.push_back("ret " + hex(n) + " ax=" + hex(r.ax)); }
void on_hardware(byte n, watched_address h) {
    heard.push_back("irq vector " + hex(n) + (h.protected_mode ? " pm " : " rm ") + hex(h.segment) +
                    ":" + hex(h.offset));
}
// What a, b and c hold depends on the function: 204 and 205 give vector, selector and offset,
// while 8 gives selector, limit and 0.
void on_dpmi(const dpmi_event& e) {
    heard.push_back("dpmi " + hex(e.function) + (e.ok ? " ok " : " failed ") + hex(e.a) + " " +
                    hex(e.b) + " " + hex(e.c));
}
// Calls that work on a handle have no name, and the null is written as "-". Offset is the one
// number in decimal; a count of 16 reads "10".
void on_dos_file(const dos_file_event& e) {
    heard.push_back("dos " + hex(e.function) + " " + (e.name ? e.name : "-") + " mode " +
                    hex(e.mode) + " handle " + hex(e.handle) + " offset " +
                    std::to_string(e.offset) + " count " + hex(e.count) + " error " + hex(e.error) +
                    " result " + hex(e.result));
}
// Filled by position, so the callbacks must stay in the order of the struct's members.
const machine_watch everything = {on_port, on_enter, on_leave, on_hardware, on_dpmi, on_dos_file};

// Reading the data port takes the scan code; writing 20h to port 20h is the end-of-interrupt
// command to the interrupt controller. Both accesses show up in the log after the "irq" line.
void keyboard_handler() {
    port_in(keyboard_data_port);
    port_out(0x20, 0x20);
}

void service_returning_ax_1234() { service_regs().ax = 0x1234; }

template <class Base> class watch_test : public Base {
protected:
    // The watch goes in after the base fixture has set the machine up, so its port and DPMI
    // traffic stays out of the log.
    void SetUp() override {
        Base::SetUp();
        heard.clear();
        watch_machine(&everything);
    }
    // The watch comes out before the machine is torn down. In the real-mode test it has already
    // been removed by then, so a second removal has to be harmless.
    void TearDown() override {
        unwatch_machine(&everything);
        Base::TearDown();
    }
};
using real_mode_watch = watch_test<machine_test>;
using protected_mode_watch = watch_test<protected_mode_test>;

} // namespace

TEST_F(real_mode_watch, hears_ports_interrupts_and_the_keyboard_in_order) {
    set_vector(0x60, code_address(service_returning_ax_1234));
    set_vector(9, code_address(keyboard_handler));
    port_out(0x3C8, 7);
    regs r{};
    r.ax = 0x0013;
    raise_interrupt(0x60, r);
    keyboard_send(0x1E);
    interrupt_point();
    far_ptr handler = code_address(keyboard_handler);
    EXPECT_EQ(heard, (std::vector<std::string>{"out 3C8 7", "int 60 ax=13", "ret 60 ax=1234",
                                               "irq vector 9 rm " + hex(handler.segment) + ":" +
                                                   hex(handler.offset),
                                               "in 60 1E", "out 20 20"}));

    // Both calls below would leave lines if the watch were still in place.
    unwatch_machine(&everything);
    heard.clear();
    port_in(0x3DA);
    raise_interrupt(0x60, r);
    EXPECT_TRUE(heard.empty());
}

TEST_F(protected_mode_watch, hears_dpmi_services_with_their_values_and_pm_delivery) {
    pm_address old_vector{};
    ASSERT_TRUE(dpmi_get_pm_vector(9, old_vector));
    // Offset 2000h is only a recognisable value: the old vector is back before any key is sent, so
    // nothing jumps there.
    pm_address mine{0x2000, program_code_selector()};
    ASSERT_TRUE(dpmi_set_pm_vector(9, mine));
    EXPECT_FALSE(dpmi_set_segment_limit(0x1234, 0xFFFFFFFF)); // not the program's selector
    EXPECT_EQ(heard, (std::vector<std::string>{"dpmi 204 ok 9 " + hex(old_vector.selector) + " " +
                                                   hex(old_vector.offset),
                                               "dpmi 205 ok 9 " + hex(mine.selector) + " 2000",
                                               "dpmi 8 failed 1234 FFFFFFFF 0"}));

    // Delivery names the protected-mode vector the interrupt goes to: the default handler here.
    ASSERT_TRUE(dpmi_set_pm_vector(9, old_vector));
    // The default protected-mode handler passes the interrupt on to the real-mode vector, which is
    // why the keyboard handler's port read follows.
    set_vector(9, code_address(keyboard_handler));
    // Drops the line for restoring the vector, so the delivery comes first.
    heard.clear();
    keyboard_send(0x1E);
    interrupt_point();
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(heard[0],
              "irq vector 9 pm " + hex(old_vector.selector) + ":" + hex(old_vector.offset));
    EXPECT_EQ(heard[1], "in 60 1E");
}

// The 32-bit C library's file calls stand for INT 21h in protected mode: each is heard once, as
// it returned, with what it asked and what DOS answered.
TEST_F(protected_mode_watch, hears_the_c_library_file_services) {
    scratch_folder dir;
    dir.write_text("EMPTY.DAT", "");
    std::string name = dir.file("EMPTY.DAT");
    int fd = file_open(name.c_str());
    ASSERT_GE(fd, 0);
    char buffer[16];
    EXPECT_EQ(file_read(fd, buffer, sizeof buffer), 0);
    // Seeking past the end of an empty file is allowed, so the answer is 2, not 0.
    EXPECT_EQ(file_seek(fd, 2, 0), 2);
    file_close(fd);
    // The handle is already closed, so DOS answers error 6, invalid handle; the call is still
    // heard.
    file_close(fd);
    EXPECT_EQ(file_open("/no/such/folder/x"), -1);
    std::string h = hex(unsigned(fd));
    EXPECT_EQ(heard,
              (std::vector<std::string>{
                  "dos 3D " + name + " mode 0 handle " + h + " offset 0 count 0 error 0 result 0",
                  "dos 3F - mode 0 handle " + h + " offset 0 count 10 error 0 result 0",
                  "dos 42 - mode 0 handle " + h + " offset 2 count 0 error 0 result 2",
                  "dos 3E - mode 0 handle " + h + " offset 0 count 0 error 0 result 0",
                  "dos 3E - mode 0 handle " + h + " offset 0 count 0 error 6 result 0",
                  "dos 3D /no/such/folder/x mode 0 handle 0 offset 0 count 0 error 3 "
                  "result 0",
              }));
}
