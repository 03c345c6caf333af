// The board's side of its link to the bench.
//
// The firmware runs in a process of its own (the board process), started by
// the bench process and replaced by a fresh one on every reset, so that a
// reset really re-initialises all firmware memory. What must outlive a board
// process lives in a block of memory shared with the bench: the saved word
// (the board's non-initialised RAM), the reset cause, the input pins and
// buttons, the console bytes travelling to the board, the status LED's
// timeline, the flash chip's faults and counters. The flash image is a file
// both map (see sim/flash.h).
//
// Without a bench (unit tests) the board uses a private block of the same
// layout, and the kernel log goes to a buffer the test reads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "sim/flash.h"

// Exit codes of the board process, read by the bench.
enum sim_exit_t {
    SIM_EXIT_REBOOT = 100,   // the firmware reset the processor
    SIM_EXIT_FATAL = 101,    // a fault halted it (reported on the kernel log)
    SIM_EXIT_HANG = 102,     // every thread waits and nothing can wake one
    SIM_EXIT_PROBE = 103,    // the debug probe's exit request; status in the link
    SIM_EXIT_POWER_LOST = 104,  // an injected power loss (the flash model's fault)
};

// What the firmware waits for when it waits for console input.
enum sim_input_wait_t : uint32_t {
    SIM_WAIT_KEY = 1,   // a key to leave the wait after a program
    SIM_WAIT_LINE = 2,  // the next byte of a line (the prompt, input())
};

// Reset causes as the bench reports them.
enum sim_reset_cause_t : uint32_t {
    SIM_RESET_POWER_ON = 1u << 0,
    SIM_RESET_PIN = 1u << 1,
    SIM_RESET_SOFTWARE = 1u << 2,
    SIM_RESET_WATCHDOG = 1u << 3,
    SIM_RESET_BROWNOUT = 1u << 4,
};

// The shared block: the board's no-init RAM page first, then the link.
#define SIM_NOINIT_SIZE 4096u
#define SIM_LINK_OFFSET 4096u
#define SIM_LINK_MAGIC 0x564c4e4bu  // "VLNK"
#define SIM_LINK_VERSION 4u
#define SIM_RX_SIZE 4096u
#define SIM_LED_EVENTS 1024u
#define SIM_PIN_WORDS 8u

struct sim_led_event_t {
    uint64_t t_ns;   // board time of the change
    uint32_t boot;   // which start of the board it belongs to
    uint32_t color;  // 0xRRGGBB, 0 = dark
};

struct sim_link_t {
    uint32_t magic;
    uint32_t version;
    // Chosen by the bench for every start of the board.
    uint8_t virtual_clock;
    uint8_t run_mode;  // 1: the probe runs one program and then ends the run
    uint64_t seed;
    uint32_t reset_cause;
    uint32_t boots;  // starts since the bench powered the board on
    uint8_t device_id[8];
    // Inputs. The bench bumps doorbell after changing anything below and
    // writes the board's event descriptor.
    std::atomic<uint32_t> doorbell;
    std::atomic<uint32_t> rx_head;  // written by the bench
    std::atomic<uint32_t> rx_tail;  // written by the board
    uint8_t rx[SIM_RX_SIZE];
    std::atomic<uint32_t> boot_button;  // 1 while pressed
    std::atomic<uint32_t> pins_in[SIM_PIN_WORDS];
    // Outputs.
    std::atomic<uint32_t> led_count;
    sim_led_event_t led[SIM_LED_EVENTS];
    // The firmware waits for console input with nothing left unread: the
    // count of such waits, what it waits for (a SIM_WAIT_ kind) and how much
    // of the console input it had taken then (rx_tail). The board rings the
    // bench's notice descriptor after each.
    std::atomic<uint32_t> input_waits;
    std::atomic<uint32_t> input_wait_kind;
    std::atomic<uint32_t> input_wait_tail;
    // Faults the bench injects: hard faults asked for (the board takes one
    // per increment), and starts left whose RAM has no free block of 1 KiB
    // or more (counted down by the bench at every start; ram_full is this
    // start's).
    std::atomic<uint32_t> fault_requests;
    uint32_t ram_full_starts;
    uint8_t ram_full;
    // Virtual clock: a board that waits for console input lets its clock
    // follow real time; the bench may let it run ahead by advance_ns more
    // (asked for again each time advance_seq changes).
    std::atomic<uint32_t> advance_seq;
    std::atomic<uint64_t> advance_ns;
    int32_t probe_status;
    uint32_t probe_heap_peak;  // the outer heap's high-water mark in bytes at the end of the run
    uint32_t probe_python_heap_peak;  // the most bytes the Python heap's areas held together
    uint32_t probe_live_peak;  // the most bytes in use after a collection
    char program[512];  // the program of a one-program run
    // Non-zero: the one-program run runs the program first with the nth
    // allocation failing (bit 31 set: the port heap's, else the Python
    // heap's), then again without; see sim_bench_options_t.
    uint32_t alloc_fault;
    // The flash chip: image format, injected faults, statistics.
    sim_flash_link_t flash;
};

static_assert(std::atomic<uint32_t>::is_always_lock_free, "the link needs lock-free words across processes");

// The program of a one-program run, read from the host as a debug probe
// would: its size (-1 when it cannot be read), and its bytes into buf
// (-1 on error, -2 when it does not fit).
long sim_board_program_size();
long sim_board_read_program(char *buf, size_t max);

// The link block of this board (a private one when no bench attached).
sim_link_t *sim_link();
// Attaches to the bench: the shared block and the event descriptor the bench
// signals on every change. The firmware's no-init variables are mapped onto
// the block's first page, so they outlive this board process and the bench
// can read and write them. Returns false when the block is not a link.
// notice_fd (may be -1) is rung after every input wait is published.
bool sim_board_attach(int link_fd, int event_fd, int klog_fd, int notice_fd);

// Kernel log output. Without a bench it is kept in memory (and also copied
// to the descriptor set with sim_board_klog_to, if any).
void sim_board_klog(const char *text, size_t len);
size_t sim_board_klog_get(char *buf, size_t size);
void sim_board_klog_to(int fd);

// The bench console: bytes out to the terminal (or whatever the bench's
// standard output is), bytes in from the bench.
void sim_board_console_write(const char *data, size_t len);
size_t sim_board_console_read(uint8_t *buf, size_t max);
size_t sim_board_console_available();
// Publishes that the firmware waits for console input with nothing left
// unread (kind is a sim_input_wait_t), for a bench that types paced input.
// Until the wait is over (sim_board_console_wait_over, or a byte read), an
// idle core on the virtual clock follows real time.
void sim_board_console_wait(uint32_t kind);
// The same for a console elsewhere (the USB serial port): tail counts the
// bytes it has received since the start.
void sim_board_console_wait_at(uint32_t kind, uint32_t tail);
void sim_board_console_wait_over();
// Makes an idle core follow real time while the firmware waits for input.
void sim_board_install_idle_pacing();

// The status LED, recorded in the timeline.
void sim_board_led(uint32_t color);

// Checks for bench input and pends the matching interrupt lines; may block up
// to wait_ns (-1: until input arrives). Registered with the processor.
bool sim_board_poll(int64_t wait_ns);

// Ends this start of the board: reboot (warm, saved word kept), hang, fault.
[[noreturn]] void sim_board_exit(sim_exit_t code);
