// DOS through interrupt 21h: files in the current directory with DOS's error codes, reads and
// seeks, console output, vectors and exit. Each test works in a folder of its own.
#include "tests/support/machine_fixture.h"
#include "pc/hw/cpu.h"
#include "pc/dos/dos.h"
#include "pc/hw/address_space.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The two segments start 64 KiB apart, at linear 30000h and 40000h, so no 16-bit offset from the
// name segment reaches into the buffer.
constexpr word name_segment = 0x3000;
constexpr word buffer_segment = 0x4000;
constexpr byte access_read = 0, access_write = 1, access_read_write = 2;

// Ten bytes that tell every position from the others.
const std::string ten_bytes = "0123456789";

// On failure ax holds the DOS error code. On success its meaning depends on the service: a handle,
// a byte count, or the low half of a position whose high half is in dx.
struct dos_result {
    bool failed; // carry flag
    word ax, dx;
};

// DS defaults to the buffer segment because reads and writes take their data at DS:DX; opening a
// file passes the name segment instead.
dos_result int21(word ax, word bx = 0, word cx = 0, word dx = 0, word ds = buffer_segment) {
    regs r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.ds = ds;
    r.flags = carry_flag; // a service must clear it on success
    raise_interrupt(0x21, r);
    return {bool(r.flags & carry_flag), r.ax, r.dx};
}

dos_result open_file(const std::string& name, byte access_mode) {
    // Runs one past the last character to store the zero that ends a DOS file name. A NUL inside
    // the name would therefore cut it short, so that case has to go through dos_open directly.
    for (std::size_t i = 0; i <= name.size(); ++i)
        poke_byte(name_segment, word(i), i < name.size() ? byte(name[i]) : 0);
    return int21(make_word(0x3D, access_mode), 0, 0, 0, name_segment);
}

dos_result read_file(word handle, word count, word offset = 0) {
    return int21(0x3F00, handle, count, offset);
}

// The signed offset is split into CX (high) and DX (low): 0x12345 becomes CX = 1 and DX = 2345h.
dos_result seek_file(word handle, byte whence, std::int32_t offset) {
    dword d = dword(offset);
    return int21(make_word(0x42, whence), handle, word(d >> 16), word(d));
}

dos_result close_file(word handle) { return int21(0x3E00, handle); }

std::string buffer_text(word count) {
    std::string text;
    for (word i = 0; i < count; ++i) text.push_back(char(peek_byte(buffer_segment, i)));
    return text;
}

// The temporary stream is destroyed at the end of the statement, so the content is flushed and the
// file closed before DOS opens it. Binary mode keeps the bytes as given.
void write_file(const std::string& name, const std::string& content) {
    std::ofstream(name, std::ios::binary) << content;
}

// The current directory belongs to the whole process, so tests of this class cannot run at the
// same time in one process.
class dos_test : public machine_test {
protected:
    void SetUp() override {
        machine_test::SetUp();
        saved_directory = fs::current_path();
        // Must be a writable array: mkdtemp replaces the X's in place with the name it chose.
        char pattern[] = "/tmp/vgakit_dos_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        work = pattern;
        fs::current_path(work);
        write_file("digits.txt", ten_bytes);
    }
    void TearDown() override {
        power_on(); // closes every file
        // Go back before deleting, so that the process does not stay in a folder that is gone.
        fs::current_path(saved_directory);
        fs::remove_all(work);
        machine_test::TearDown();
    }
    fs::path saved_directory, work;
};

} // namespace

TEST_F(dos_test, open_read_and_close_a_file_in_the_current_directory) {
    dos_result opened = open_file("digits.txt", access_read);
    ASSERT_FALSE(opened.failed) << opened.ax;
    EXPECT_GE(opened.ax, 5); // 0 to 4 are the standard devices
    dos_result got = read_file(opened.ax, 4);
    EXPECT_FALSE(got.failed);
    EXPECT_EQ(got.ax, 4);
    EXPECT_EQ(buffer_text(4), "0123");
    // Continues where the first read stopped, at position 4, and stores at another offset, which
    // shows that DX is honoured.
    got = read_file(opened.ax, 3, 0x100);
    EXPECT_EQ(got.ax, 3);
    EXPECT_EQ(peek_byte(buffer_segment, 0x100), '4');
    EXPECT_FALSE(close_file(opened.ax).failed);
}

TEST_F(dos_test, reading_past_the_end_gives_a_short_count_then_zero) {
    word handle = open_file("digits.txt", access_read).ax;
    // A marker just behind the ten bytes the file can supply, although the read asks for 100.
    poke_byte(buffer_segment, 10, 0xAA);
    dos_result got = read_file(handle, 100);
    EXPECT_FALSE(got.failed);
    EXPECT_EQ(got.ax, 10);
    EXPECT_EQ(buffer_text(10), ten_bytes);
    EXPECT_EQ(peek_byte(buffer_segment, 10), 0xAA); // nothing written past what was read
    // The end of the file is no error: carry stays clear and only the count of 0 tells.
    got = read_file(handle, 100);
    EXPECT_FALSE(got.failed);
    EXPECT_EQ(got.ax, 0);
}

TEST_F(dos_test, seek_from_start_current_and_end_returns_the_position_in_dx_ax) {
    word handle = open_file("digits.txt", access_read).ax;
    struct seek_case {
        byte whence;
        std::int32_t offset;
        dword position;
        char next; // the byte read there
    };
    // The order of the rows matters: each starts from the position the previous one left, and a
    // successful read adds 1. The wrapped position FFFFFFFFh plus 8 gives 7 in the last row.
    const seek_case cases[] = {
        {0, 7, 7, '7'},
        {1, -3, 5, '5'},  // from 8, after reading the 7
        {2, -3, 7, '7'},  // CX:DX = FFFFh:FFFDh
        {2, 0, 10, '\0'}, // at the end: nothing to read
        {1, -10, 0, '0'},
        // Before the start of the file is no error: the position wraps in 32 bits.
        {0, -1, 0xFFFFFFFF, '\0'},
        {1, 8, 7, '7'},
    };
    for (const seek_case& c : cases) {
        dos_result at = seek_file(handle, c.whence, c.offset);
        ASSERT_FALSE(at.failed) << int(c.whence) << " " << c.offset;
        EXPECT_EQ(dword(at.dx) << 16 | at.ax, c.position) << int(c.whence) << " " << c.offset;
        // Clears the byte left by the previous row, so that when nothing is read the buffer still
        // holds the '\0' expected in next.
        poke_byte(buffer_segment, 0, 0);
        dos_result got = read_file(handle, 1);
        EXPECT_EQ(got.ax, c.next ? 1 : 0);
        EXPECT_EQ(char(peek_byte(buffer_segment, 0)), c.next);
    }
    // A position beyond 64 KiB comes back split over DX and AX.
    dos_result far_away = seek_file(handle, 0, 0x12345);
    EXPECT_EQ(far_away.dx, 0x0001);
    EXPECT_EQ(far_away.ax, 0x2345);
    EXPECT_EQ(read_file(handle, 1).ax, 0);
}

TEST_F(dos_test, file_errors_come_back_with_carry_and_the_dos_error_code) {
    fs::create_directory("pictures");
    write_file("locked.pcx", ten_bytes);
    chmod("locked.pcx", 0444);
    write_file("sealed.pcx", ten_bytes);
    chmod("sealed.pcx", 0200);
    write_file("pictures/inside.pcx", ten_bytes);
    mkfifo("pipe.pcx", 0644);
    struct open_case {
        std::string name;
        byte access_mode;
        word error; // 0: opens
    };
    const open_case cases[] = {
        {"missing.pcx", access_read, dos_error_file_not_found},
        {"pictures/missing.pcx", access_read, dos_error_file_not_found},
        {"nowhere/sprite.pcx", access_read, dos_error_path_not_found},
        {"digits.txt/sprite.pcx", access_read, dos_error_path_not_found}, // a file as a folder
        {"pictures/inside.pcx", access_read_write, 0},
        // Read-only refuses writing to everyone, root included, as DOS's attribute does.
        {"locked.pcx", access_read_write, dos_error_access_denied},
        {"locked.pcx", access_write, dos_error_access_denied},
        {"locked.pcx", access_read, 0},
        // Nobody may read it: refused for reading, root included; writing stays allowed.
        {"sealed.pcx", access_read, dos_error_access_denied},
        {"sealed.pcx", access_read_write, dos_error_access_denied},
        {"sealed.pcx", access_write, 0},
        {"pictures", access_read, dos_error_access_denied},
        {"pictures", access_read_write, dos_error_access_denied},
        // No plain file (a FIFO): the folder's answer, at once, with no writer waiting.
        {"pipe.pcx", access_read, dos_error_access_denied},
        {"pipe.pcx", access_read_write, dos_error_access_denied},
        // AL's bits 4-6 are the sharing mode (here deny none, deny write): no effect; an
        // access code (bits 0-2) above 2 is invalid.
        {"digits.txt", 0x40 | access_read, 0},
        {"digits.txt", 0x20 | access_read_write, 0},
        {"locked.pcx", 0x40 | access_read_write, dos_error_access_denied},
        {"digits.txt", 3, dos_error_invalid_access_code},
        {"digits.txt", 0x47, dos_error_invalid_access_code},
    };
    for (const open_case& c : cases) {
        dos_result r = open_file(c.name, c.access_mode);
        EXPECT_EQ(r.failed, c.error != 0) << c.name << " mode " << int(c.access_mode);
        // AX is an error code only after a refusal; after a successful open it is the new handle.
        if (c.error) {
            EXPECT_EQ(r.ax, c.error) << c.name << " mode " << int(c.access_mode);
        }
        // Gives the handle back so that no row leaves a file open for the next.
        if (!r.failed) close_file(r.ax);
    }
}

TEST_F(dos_test, the_sixteenth_open_file_is_too_many_until_one_is_closed) {
    std::vector<word> handles;
    for (word i = 0; i < dos_max_open_files; ++i) {
        dos_result r = open_file("digits.txt", access_read);
        ASSERT_FALSE(r.failed) << "file " << i << ": error " << r.ax;
        handles.push_back(r.ax);
    }
    dos_result refused = open_file("digits.txt", access_read);
    EXPECT_TRUE(refused.failed);
    EXPECT_EQ(refused.ax, dos_error_too_many_open_files);
    // With the table full this is the only free handle, so the next open can succeed only by using
    // it again.
    close_file(handles[3]);
    dos_result again = open_file("digits.txt", access_read);
    EXPECT_FALSE(again.failed);
    EXPECT_EQ(again.ax, handles[3]); // the lowest free handle
}

TEST_F(dos_test, handles_that_name_no_open_file_are_invalid) {
    word handle = open_file("digits.txt", access_read).ax;
    close_file(handle);
    // Tries a handle that was just closed, two numbers of standard devices, and two numbers that
    // were never opened. Read, seek and close must each refuse all of them.
    for (word bad : {handle, word(0), word(4), word(20), word(0xFFFF)}) {
        for (dos_result r : {read_file(bad, 1), seek_file(bad, 0, 0), close_file(bad)}) {
            EXPECT_TRUE(r.failed) << bad;
            EXPECT_EQ(r.ax, dos_error_invalid_handle) << bad;
        }
    }
}

TEST_F(dos_test, a_buffer_outside_the_address_space_is_refused_and_nothing_is_read) {
    word handle = open_file("digits.txt", access_read).ax;
    // FFFF:FFF0 is linear 10FFE0h: 32 bytes from the end of the address space.
    dos_result r = int21(0x3F00, handle, 0x21, 0xFFF0, 0xFFFF);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.ax, dos_error_access_denied);
    EXPECT_EQ(read_file(handle, 10).ax, 10); // the file position has not moved
    EXPECT_EQ(buffer_text(10), ten_bytes);
}

TEST_F(dos_test, names_with_a_nul_and_bad_access_modes_are_refused) {
    word handle = 0;
    // The explicit length of 12 keeps the NUL and the x behind it; built from the literal alone,
    // the string would end at the NUL and name an existing file.
    EXPECT_EQ(dos_open(std::string("digits.txt\0x", 12), access_read, handle),
              dos_error_access_denied);
    EXPECT_EQ(dos_open("digits.txt", 3, handle), dos_error_invalid_access_code);
    EXPECT_EQ(dos_open("", access_read, handle), dos_error_file_not_found);
}

TEST_F(dos_test, the_host_buffer_services_share_the_handles_of_int_21h) {
    word handle = 0;
    ASSERT_EQ(dos_open("digits.txt", access_read, handle), 0);
    byte data[16] = {};
    dword got = 0;
    EXPECT_EQ(dos_read(handle, data, 16, got), 0);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 10), ten_bytes);
    dword position = 0;
    // Four back from the end of ten bytes is position 6, and the interrupt's read below must
    // continue from there.
    EXPECT_EQ(dos_seek(handle, -4, 2, position), 0);
    EXPECT_EQ(position, 6u);
    dos_result r = read_file(handle, 4); // the same file through int 21h
    EXPECT_EQ(r.ax, 4);
    EXPECT_EQ(buffer_text(4), "6789");
    EXPECT_EQ(dos_close(handle), 0);
    EXPECT_EQ(dos_close(handle), dos_error_invalid_handle);
}

TEST_F(dos_test, console_output_goes_to_standard_output) {
    const std::string dollar = "Banner$not this";
    for (std::size_t i = 0; i < dollar.size(); ++i) poke_byte(buffer_segment, word(i), dollar[i]);
    testing::internal::CaptureStdout();
    int21(0x0200, 0, 0, '[');
    // Function 09h prints up to the dollar sign and leaves it out, so only "Banner" appears.
    int21(0x0900, 0, 0, 0);
    // Function 40h goes by the count instead, which adds "Ban" to the expected output.
    dos_result written = int21(0x4000, 1, 3, 0); // handle 1, CX = 3 bytes at DS:DX
    int21(0x0200, 0, 0, ']');
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[BannerBan]");
    EXPECT_FALSE(written.failed);
    EXPECT_EQ(written.ax, 3);
    testing::internal::CaptureStderr();
    // Handle 2 is standard error, captured separately; six bytes are exactly "Banner".
    int21(0x4000, 2, 6, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Banner");
}

TEST_F(dos_test, vectors_are_set_and_read_with_25h_and_35h) {
    regs r{};
    r.ax = 0x2560;
    r.ds = 0x1234;
    r.dx = 0x5678;
    raise_interrupt(0x21, r);
    // The far pointer lists the offset first and then the segment, so DX comes before DS.
    EXPECT_EQ(get_vector(0x60), (far_ptr{0x5678, 0x1234}));
    // Clearing the registers ensures that the values found in ES:BX come from the 35h call.
    r = {};
    r.ax = 0x3560;
    raise_interrupt(0x21, r);
    EXPECT_EQ(r.es, 0x1234);
    EXPECT_EQ(r.bx, 0x5678);
}

TEST_F(dos_test, exit_stops_the_machine_with_the_code_in_al) {
    try {
        int21(0x4C07);
        // Reached only if the exit service returns to its caller, which it must not do: it leaves
        // by throwing machine_stopped.
        ADD_FAILURE() << "returned";
    } catch (const machine_stopped& stop) {
        EXPECT_EQ(stop.status, 7);
        // A program's own exit carries no message, unlike a stop at the retrace limit.
        EXPECT_STREQ(stop.what(), "");
    }
}
