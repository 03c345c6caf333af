// A debug probe on the board: the host at its other end may ask the board to
// run one program and report how it ended. Without a probe nothing is asked.
#pragma once

#include <cstddef>
#include <cstdint>

bool debug_probe_run_requested();
// Ends the run the probe asked for, handing it the status.
// heap_peak is the most the outer heap ever held, in bytes; python_heap_peak
// the most the Python heap's areas held, live_peak the most data still in
// use after a collection.
[[noreturn]] void debug_probe_exit(int status, size_t heap_peak, size_t python_heap_peak, size_t live_peak);

// The program the probe asked to run, read from the host: its size (negative
// when there is none), and its bytes into buf (negative on failure).
long debug_probe_program_size();
// An allocation-failure pass the probe asked for before the run: 0 for
// none, else the allocation that fails (n) and in which heap.
uint32_t debug_probe_alloc_fault(bool *port_heap);
long debug_probe_program_read(char *buf, size_t max);
// The program's name as the host gave it.
const char *debug_probe_program_name();

// Tells the host that the firmware waits for console input and has read all
// it was sent: for a key to leave the wait after a program (key true) or for
// the next byte of a line. A host typing from a script types on it.
void debug_probe_console_wait(bool key);
// The same for a console on a serial device other than the probe's (a USB
// serial port).
struct device;
void debug_probe_console_wait_on(bool key, const struct device *uart);
// The wait for input is over (the firmware woke from it).
void debug_probe_console_wait_over();
// A fault test: the probe holds the board's RAM full for this start, so that
// no free block of 1 KiB or more is left.
bool debug_probe_ram_full();

// Traces the colour the firmware shows on its status LED (0 when dark); the
// LED itself has one colour and lights for any other.
void debug_probe_status_color(uint32_t rgb);
