// The keyboard path byte by byte: the controller's port 60h and its pacing, a program's int 9
// handler installed through DOS and chaining to the BIOS, the BIOS's shift states and type-ahead
// buffer, and DOS and BIOS keyboard input reading that buffer.
#include "tests/support/machine_fixture.h"
#include "pc/pc_facts.h"
#include "pc/bios/bios_keyboard.h"
#include "pc/hw/code_registry.h"
#include "pc/hw/cpu.h"
#include "pc/hw/cpu.h"
#include "pc/hw/pic.h"
#include "pc/hw/keyboard_controller.h"
#include "pc/hw/address_space.h"
#include "pc/hw/io_bus.h"
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr byte e0_flag = 0x02;
constexpr byte left_shift = 0x02, ctrl = 0x04, alt = 0x08, caps_lock = 0x40;

regs dos(word ax, word dx = 0, word ds = 0) {
    regs r{};
    r.ax = ax;
    r.dx = dx;
    r.ds = ds;
    raise_interrupt(0x21, r);
    return r;
}

byte dos_input_status() { return low_byte(dos(0x0B00).ax); }
byte dos_read_character() { return low_byte(dos(0x0700).ax); }

byte shift_flags() { return peek_byte(bios_data_segment, bda_shift_flags); }
bool e0_prefix_seen() { return peek_byte(bios_data_segment, bda_keyboard_flags3) & e0_flag; }

// The program's side: a handler installed with int 21h 25h that reads port 60h and chains to
// the vector it found with 35h, as kbd16's keyboard_isr does.
far_ptr old_vector;
std::vector<byte> seen_by_program;

void chaining_handler() {
    seen_by_program.push_back(port_in(keyboard_data_port));
    call_interrupt_routine(old_vector);
}

void install_chaining_handler() {
    regs r{};
    r.ax = 0x3509;
    raise_interrupt(0x21, r);
    old_vector = {r.bx, r.es};
    far_ptr mine = code_address(chaining_handler);
    dos(0x2509, mine.offset, mine.segment);
}

void send(std::initializer_list<byte> bytes) {
    for (byte b : bytes) keyboard_send(b);
    interrupt_point();
}

class keyboard_test : public machine_test {
protected:
    void SetUp() override {
        machine_test::SetUp();
        seen_by_program.clear();
    }
};

} // namespace

TEST_F(keyboard_test, a_make_code_goes_through_the_program_handler_and_the_bios_to_dos) {
    install_chaining_handler();
    EXPECT_EQ(old_vector, bios_keyboard_handler);
    EXPECT_EQ(dos_input_status(), 0x00);
    send({0x1E});
    EXPECT_EQ(seen_by_program, (std::vector<byte>{0x1E}));
    EXPECT_EQ(peek_word(bios_data_segment, bda_buffer_start), make_word(0x1E, 'a'));
    EXPECT_EQ(peek_word(bios_data_segment, bda_buffer_tail), bda_buffer_start + 2);
    EXPECT_FALSE(pic_irq1_in_service()); // the BIOS signalled end of interrupt
    EXPECT_EQ(dos_input_status(), 0xFF);
    EXPECT_EQ(dos_read_character(), 'a');
    EXPECT_EQ(dos_input_status(), 0x00);
    send({0x9E}); // the break code types nothing
    EXPECT_EQ(seen_by_program, (std::vector<byte>{0x1E, 0x9E}));
    EXPECT_EQ(dos_input_status(), 0x00);
}

TEST_F(keyboard_test, character_keys_type_us_layout_characters_with_shift_and_caps_lock) {
    struct typing {
        std::vector<byte> bytes;
        std::vector<word> keystrokes;
    };
    const typing cases[] = {
        {{0x10, 0x90, 0x02, 0x82, 0x39}, {0x1071, 0x0231, 0x3920}},   // q 1 space
        {{0x2A, 0x10, 0x02, 0xAA, 0x10}, {0x1051, 0x0221, 0x1071}},   // Q ! then q
        {{0x3A, 0xBA, 0x10, 0x02}, {0x1051, 0x0231}},                 // caps: Q 1
        {{0x3A, 0xBA, 0x2A, 0x10, 0x02}, {0x1071, 0x0221}},           // caps+shift: q !
        {{0x1C, 0x0E, 0x0F, 0x01}, {0x1C0D, 0x0E08, 0x0F09, 0x011B}}, // enter bs tab esc
        {{0x1D, 0x2E, 0x9D}, {0x2E03}},                               // ctrl+c
        {{0x3B, 0x48}, {0x3B00, 0x4800}},                             // F1, keypad 8
        {{0x2A, 0x1A, 0x27, 0x28, 0x29, 0x2B, 0x35},
         {0x1A7B, 0x273A, 0x2822, 0x297E, 0x2B7C, 0x353F}},
    };
    for (const typing& c : cases) {
        power_on();
        for (byte b : c.bytes) send({b});
        std::vector<word> typed;
        while (bios_keystroke_waiting()) typed.push_back(bios_take_keystroke());
        EXPECT_EQ(typed, c.keystrokes) << "first byte " << int(c.bytes[0]);
    }
}

TEST_F(keyboard_test, shift_ctrl_alt_and_locks_keep_their_state_in_the_bios_data_area) {
    send({0x2A});
    EXPECT_EQ(shift_flags(), left_shift);
    send({0x1D, 0x38});
    EXPECT_EQ(shift_flags(), left_shift | ctrl | alt);
    send({0xAA, 0x9D, 0xB8});
    EXPECT_EQ(shift_flags(), 0);
    send({0x3A, 0xBA});
    EXPECT_EQ(shift_flags(), caps_lock);
    EXPECT_EQ(peek_byte(bios_data_segment, bda_shift_flags2), 0); // nothing held down
    send({0x3A}); // caps lock held down: 0040:0018 bit 6 shows it, the lock toggles once
    EXPECT_EQ(shift_flags(), 0);
    EXPECT_EQ(peek_byte(bios_data_segment, bda_shift_flags2) & 0x40, 0x40);
    send({0xBA});
    EXPECT_EQ(peek_byte(bios_data_segment, bda_shift_flags2) & 0x40, 0);
    EXPECT_FALSE(bios_keystroke_waiting());
}

TEST_F(keyboard_test, the_grey_up_arrow_e0_48_e0_c8_works_like_an_up_arrow) {
    install_chaining_handler();
    send({0xE0});
    EXPECT_TRUE(e0_prefix_seen());
    EXPECT_FALSE(bios_keystroke_waiting());
    send({0x48});
    EXPECT_FALSE(e0_prefix_seen());
    EXPECT_EQ(shift_flags(), 0);
    EXPECT_EQ(dos_input_status(), 0xFF);
    // An extended key comes to DOS character input as 0, then its scan code.
    EXPECT_EQ(dos_read_character(), 0x00);
    EXPECT_EQ(dos_input_status(), 0xFF);
    EXPECT_EQ(dos_read_character(), 0x48);
    EXPECT_EQ(dos_input_status(), 0x00);
    send({0xE0});
    EXPECT_TRUE(e0_prefix_seen());
    send({0xC8});
    EXPECT_FALSE(e0_prefix_seen());
    EXPECT_EQ(shift_flags(), 0);
    EXPECT_EQ(dos_input_status(), 0x00);
    EXPECT_EQ(seen_by_program, (std::vector<byte>{0xE0, 0x48, 0xE0, 0xC8}));
}

TEST_F(keyboard_test, e0_prefixed_keys_give_e0h_as_their_character_to_the_bios) {
    send({0xE0, 0x48});
    EXPECT_EQ(bios_take_keystroke(), 0x48E0);
    // Right Ctrl is a Ctrl; the keyboard's own shift bookkeeping (E0 2A) is no key.
    send({0xE0, 0x1D});
    EXPECT_EQ(shift_flags(), ctrl);
    send({0xE0, 0x2A, 0xE0, 0xAA});
    EXPECT_EQ(shift_flags(), ctrl);
    send({0xE0, 0x9D});
    EXPECT_EQ(shift_flags(), 0);
    EXPECT_FALSE(bios_keystroke_waiting());
}

TEST_F(keyboard_test, controller_replies_and_prefixes_type_nothing) {
    for (byte b : {0x00, 0xFA, 0xFE, 0xEE, 0xFF, 0xE1, 0x80}) {
        send({b});
        EXPECT_FALSE(bios_keystroke_waiting()) << int(b);
    }
    EXPECT_EQ(shift_flags(), 0);
}

TEST_F(keyboard_test, a_full_type_ahead_buffer_drops_further_keystrokes) {
    std::vector<byte> letters;
    for (byte scan = 0x10; scan <= 0x19; ++scan) letters.push_back(scan); // q to p
    for (byte scan = 0x1E; scan <= 0x23; ++scan) letters.push_back(scan); // a to h
    for (byte scan : letters) send({scan, byte(scan | 0x80)});
    std::vector<byte> stored;
    while (bios_keystroke_waiting()) stored.push_back(high_byte(bios_take_keystroke()));
    // Fifteen keystrokes fill the 16-word ring: one word stays free to tell full from empty.
    EXPECT_EQ(stored, std::vector<byte>(letters.begin(), letters.begin() + 15));
    send({0x11});
    EXPECT_EQ(bios_take_keystroke(), make_word(0x11, 'w')); // the ring goes on past its end
}

TEST_F(keyboard_test, int_16h_reports_peeks_and_takes_keystrokes_and_shift_flags) {
    regs r{};
    r.ax = 0x0100;
    raise_interrupt(0x16, r);
    EXPECT_TRUE(r.flags & zero_flag);
    send({0x2A, 0x1E});
    r.ax = 0x0100;
    raise_interrupt(0x16, r);
    EXPECT_FALSE(r.flags & zero_flag);
    EXPECT_EQ(r.ax, make_word(0x1E, 'A'));
    EXPECT_TRUE(bios_keystroke_waiting()); // status leaves it in the buffer
    r.ax = 0x0200;
    raise_interrupt(0x16, r);
    EXPECT_EQ(low_byte(r.ax), left_shift);
    r.ax = 0x0000;
    raise_interrupt(0x16, r);
    EXPECT_EQ(r.ax, make_word(0x1E, 'A'));
    EXPECT_FALSE(bios_keystroke_waiting());
}

TEST_F(keyboard_test, port_60h_holds_the_byte_until_the_next_is_latched_after_eoi_and_return) {
    static std::vector<byte> reads;
    static bool acknowledge;
    reads.clear();
    acknowledge = false;
    set_vector(9, code_address([] {
                   reads.push_back(port_in(keyboard_data_port));
                   reads.push_back(port_in(keyboard_data_port));
                   if (acknowledge) port_out(pic_command_port, pic_end_of_interrupt);
                   reads.push_back(
                       port_in(keyboard_data_port)); // after EOI, before return: still the same
               }));
    keyboard_send(0x1E);
    keyboard_send(0x30);
    interrupt_point();
    EXPECT_EQ(reads, (std::vector<byte>{0x1E, 0x1E, 0x1E}));
    EXPECT_EQ(port_in(keyboard_data_port), 0x1E); // returned, but no EOI: 30h waits
    EXPECT_TRUE(pic_irq1_in_service());
    EXPECT_FALSE(keyboard_idle());
    acknowledge = true;
    port_out(pic_command_port, pic_end_of_interrupt); // the late EOI latches 30h at once
    EXPECT_EQ(keyboard_data(), 0x30);
    interrupt_point();
    EXPECT_EQ(reads, (std::vector<byte>{0x1E, 0x1E, 0x1E, 0x30, 0x30, 0x30}));
    EXPECT_EQ(port_in(keyboard_data_port), 0x30);
    EXPECT_TRUE(keyboard_idle());
}

TEST_F(keyboard_test, the_next_byte_waits_for_the_return_even_after_an_early_eoi) {
    static std::vector<byte> reads;
    reads.clear();
    set_vector(
        9, code_address([] {
            port_out(pic_command_port, pic_end_of_interrupt);
            enable_interrupts(); // an interrupt point inside the handler, with IRQ 1 acknowledged
            reads.push_back(port_in(keyboard_data_port));
            reads.push_back(keyboard_data());
        }));
    keyboard_send(0x1E);
    keyboard_send(0x9E);
    interrupt_point();
    EXPECT_EQ(reads, (std::vector<byte>{0x1E, 0x1E, 0x9E, 0x9E})); // one run each, not nested
}

// A handler that reads port 60h twice, acknowledges the interrupt and (with `nest`) enables
// interrupts before it returns: the byte after a prefix is there at the prefix's second read, and
// its interrupt comes at the first interrupt point after the acknowledgement, inside the handler
// when it enables interrupts, else after its return. Any other byte waits for the return.
TEST_F(keyboard_test, the_byte_after_a_prefix_is_latched_as_soon_as_the_prefix_is_read) {
    using read = std::pair<int, int>; // the handler's depth, the byte read
    static std::vector<read> reads;
    static int depth;
    static bool nest;
    struct sequence {
        std::vector<byte> sent;
        bool nest;
        std::vector<read> reads;
    };
    const sequence cases[] = {
        {{0xE0, 0x4D, 0x1E},
         true,
         {{1, 0xE0}, {1, 0x4D}, {2, 0x4D}, {2, 0x4D}, {1, 0x1E}, {1, 0x1E}}},
        {{0xE0, 0x4D, 0x1E},
         false,
         {{1, 0xE0}, {1, 0x4D}, {1, 0x4D}, {1, 0x4D}, {1, 0x1E}, {1, 0x1E}}},
        // Pause: E1h 1Dh 45h; only the byte after the prefix comes at once.
        {{0xE1, 0x1D, 0x45},
         true,
         {{1, 0xE1}, {1, 0x1D}, {2, 0x1D}, {2, 0x1D}, {1, 0x45}, {1, 0x45}}},
        // Nothing more sent yet: the byte after the prefix comes when the keyboard sends it.
        {{0xE0}, true, {{1, 0xE0}, {1, 0xE0}}},
        // A prefix after a prefix: the first read of each brings the byte after it.
        {{0xE0, 0xE0, 0x4D}, false, {{1, 0xE0}, {1, 0xE0}, {1, 0x4D}, {1, 0x4D}}},
    };
    for (const sequence& c : cases) {
        power_on();
        reads.clear();
        depth = 0;
        nest = c.nest;
        set_vector(9, code_address([] {
                       ++depth;
                       reads.push_back({depth, port_in(keyboard_data_port)});
                       reads.push_back({depth, port_in(keyboard_data_port)});
                       port_out(pic_command_port, pic_end_of_interrupt);
                       if (nest) enable_interrupts();
                       --depth;
                   }));
        for (byte b : c.sent) keyboard_send(b);
        interrupt_point();
        EXPECT_EQ(reads, c.reads) << "first byte " << int(c.sent[0]) << (c.nest ? ", nested" : "");
        EXPECT_TRUE(keyboard_idle());
    }
}

TEST_F(keyboard_test, a_byte_put_on_the_line_while_a_handler_runs_is_read_at_once) {
    static std::vector<byte> reads;
    static int runs;
    reads.clear();
    runs = 0;
    set_vector(9, code_address([] {
                   reads.push_back(port_in(keyboard_data_port));
                   if (runs++ == 0) {
                       keyboard_put_on_line(0x55);
                       reads.push_back(port_in(keyboard_data_port));
                   }
                   port_out(pic_command_port, pic_end_of_interrupt);
               }));
    keyboard_send(0x1E);
    keyboard_send(0x30);
    interrupt_point();
    // The overrun byte replaces 1Eh at once and brings an interrupt of its own; 30h comes after.
    EXPECT_EQ(reads, (std::vector<byte>{0x1E, 0x55, 0x55, 0x30}));
    EXPECT_TRUE(keyboard_idle());
}

TEST_F(keyboard_test, bytes_wait_while_interrupts_are_disabled) {
    disable_interrupts();
    keyboard_send(0x1E);
    keyboard_send(0x9E);
    interrupt_point();
    EXPECT_EQ(port_in(keyboard_data_port), 0x1E);
    EXPECT_FALSE(bios_keystroke_waiting());
    enable_interrupts();
    EXPECT_EQ(port_in(keyboard_data_port), 0x9E);
    EXPECT_EQ(bios_take_keystroke(), make_word(0x1E, 'a'));
}

TEST_F(keyboard_test, restoring_a_saved_vector_leaves_the_table_as_it_was) {
    std::vector<byte> table(pc_memory, pc_memory + 1024);
    install_chaining_handler();
    EXPECT_EQ(get_vector(9), code_address(chaining_handler));
    regs r{};
    r.ax = 0x3509;
    raise_interrupt(0x21, r);
    EXPECT_EQ((far_ptr{r.bx, r.es}), code_address(chaining_handler));
    dos(0x2509, old_vector.offset, old_vector.segment);
    EXPECT_EQ(std::memcmp(table.data(), pc_memory, table.size()), 0);
}

TEST_F(keyboard_test, keyboard_input_gives_up_when_no_key_can_come) {
    // Headless, nothing but the key script sends keys, and the test has none.
    for (word ax : {0x0700, 0x0800}) {
        power_on();
        try {
            dos(ax);
            ADD_FAILURE() << "returned";
        } catch (const machine_stopped& stop) {
            EXPECT_EQ(stop.status, stop_status_machine_fault);
            EXPECT_NE(std::string(stop.what()).find("waits for a key"), std::string::npos)
                << stop.what();
        }
    }
    power_on();
    regs r{};
    EXPECT_THROW(raise_interrupt(0x16, r), machine_stopped);
}
