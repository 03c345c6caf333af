// The bench: everything around the board that outlives it. It keeps the
// flash image, the shared link block (no-init RAM, pins, buttons, console
// input, LED timeline) and the power switch, and runs the firmware as a
// board process: started at power-on, started afresh after every reset (a
// warm reset keeps the no-init RAM page, so the saved word survives), and
// killed at once on power loss (which clears it).
//
// A control socket lets other commands and tests drive the bench with one
// line per command; see sim_bench_command for the set. Later subsystems add
// their own commands with sim_bench_add_command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct sim_bench_options_t {
    std::string flash;     // flash image path; empty: a throwaway image
    bool virtual_clock = false;
    uint64_t seed = 0;
    std::string kernel_log;  // empty: discarded
    std::string control;     // control socket path; empty: none
    bool terminal = true;    // the console is this terminal (raw mode, keys)
    std::string program;     // run this program once, then end (velorin run)
    std::string audio;       // (run) save what the I2S output played as this WAV file
    bool stats = false;      // after a run, report its figures on standard error
    // Non-zero (run): an allocation-failure pass first, as sim_link_t's
    // alloc_fault gives it.
    uint32_t alloc_fault = 0;
    // Non-zero: the power is lost after that many flash erase and program
    // operations from power-on (in the middle of the last one when
    // torn_seed is non-zero too), as `ctl flash power-loss` arms it later.
    uint32_t flash_power_loss = 0;
    uint32_t flash_torn_seed = 0;
    bool flash_no_journal = false;  // lay the flash out without the write-back journal
    unsigned board_variant = 0;  // 0: the evaluation board; 1: the test board with SPI
    std::string bench_script;    // hardware commands to run before power-on (sim/hw_bench.h)
    std::string transcript;      // write the hardware transcript here at the end
    std::string screenshot;      // write the display panel's picture here (PNG) at the end
    std::string uart_link;       // symlink to the UART's pseudo-terminal
    int web_port = -1;           // serve the board's page on this port (0: any free one); -1: none
};

// Runs the bench until the board is powered off for good; returns the
// command's exit status.
int sim_bench_main(const sim_bench_options_t &options);

// A control command: words[0] is its name. Writes the reply body (may be
// empty) and returns false with an error text in reply on failure.
typedef bool (*sim_bench_command_fn)(const std::string *words, int count, std::string *reply);
void sim_bench_add_command(const char *name, const char *usage, sim_bench_command_fn fn);

// For subsystems of the bench (the web page): a descriptor the bench's loop
// also waits on, fn(arg) running on the bench's thread whenever it is
// readable; and a function that sees every piece of the board's console
// output, as the terminal does.
void sim_bench_watch_fd(int fd, void (*fn)(void *arg), void *arg);
void sim_bench_console_tap(void (*fn)(const char *data, size_t len));
// Runs one control command line as a control connection would; true when
// it succeeded, with the reply's body (or the error's text) in *reply.
bool sim_bench_run(const std::string &line, std::string *reply);
// Types bytes on the board's console as the terminal does; false when the
// board is off.
bool sim_bench_type(const uint8_t *data, size_t len);
bool sim_bench_powered();

// Wakes the board process after the bench changed something it reads.
void sim_bench_ring_doorbell();
// The link block the bench shares with the board process.
struct sim_link_t;
sim_link_t *sim_bench_link();

// Sends one command line to a running bench and prints the reply; returns
// the exit status for `velorin ctl`.
int sim_bench_client(const std::string &control, const std::string &line);

// The board process's entry (the hidden --board-child mode).
[[noreturn]] void sim_board_process_main();
