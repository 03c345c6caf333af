// Runs a test body as the main thread of a freshly powered simulated board,
// in a child process (so every run starts from power-on state), with the
// virtual clock. The body prints with printk; the run's kernel log, its
// scheduling trace and its exit code come back to the test.
#pragma once

#include <cstdint>
#include <string>

struct board_run_t {
    int exit_code;     // the body's result, or a board exit code
    std::string klog;  // everything printed with printk
    std::string trace; // scheduling events, when asked for
};

board_run_t run_board(int (*body)(), uint64_t seed = 0, bool trace = false);
