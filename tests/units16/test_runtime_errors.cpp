// vga16's run-time errors as a program shows them: one report line and the exit code.
#include "tests/support/test_support.h"
#include <gtest/gtest.h>
#include <regex>

TEST(vga16_program, close_before_open_stops_with_runtime_error_204) {
    run_options options;
    options.executable = CLOSE_BEFORE_OPEN_PATH;
    run_result result = run_program(options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 204) << result.err;
    EXPECT_TRUE(std::regex_match(result.out,
                                 std::regex("Runtime error 204 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
        << result.out;
}
