// The console: output fan-out and input.
#pragma once

#include <cstddef>
#include <cstdint>

void serial_early_init();
void serial_init();
bool serial_connected();
size_t serial_bytes_available();
int serial_read();
size_t serial_write_substring(const char *text, size_t length);
void serial_write(const char *text);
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
