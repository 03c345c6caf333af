// The console: output fanned out to the display terminal and the serial
// console, input from the serial console, the boot-output capture and the
// interrupt character.
#pragma once

#include <cstddef>
#include <cstdint>

struct compressed_string;

void serial_early_init();
void serial_init();
bool serial_connected();
size_t serial_bytes_available();
int serial_read();
// Writes to both sinks (never captured); returns the bytes taken.
size_t serial_write_substring(const char *text, size_t length);
void serial_write(const char *text);
// A stored message through sys.stdout (captured during boot.py).
void serial_write_compressed(const compressed_string *message);
// Hold output back from one sink; each returns the switch's previous value.
bool serial_console_write_disable(bool disabled);
bool serial_display_write_disable(bool disabled);
// Called before idling for console input: key is true at the wait after a
// program, false while reading a line.
void serial_waiting_for_input(bool key);

// While non-null (during the boot pass), the standard output path also
// appends to this buffer, up to 512 bytes in all.
struct vstr_t;
extern vstr_t *boot_output;

// The byte that interrupts running code (Ctrl-C while user code runs), or -1.
extern volatile int vx_interrupt_char;
void vx_hal_set_interrupt_char(int c);
bool vx_hal_is_interrupted();

// The display terminal as the console sees it (supervisor/shared/display.h
// has the rest). Until a display terminal is built these stand for a board
// without one (they are weak).
// Bytes for the terminal; the count it took.
size_t supervisor_terminal_write(const char *text, size_t length);
// Clears the terminal's status line.
void supervisor_terminal_clear_status();
