// The port's side of the serial console.
#pragma once

#include <cstddef>
#include <cstdint>

void port_serial_early_init();
void port_serial_init();
bool port_serial_connected();
uint32_t port_serial_bytes_available();
char port_serial_read();
void port_serial_write_substring(const char *text, uint32_t length);
// The console is about to idle for input: for a key (the wait after a
// program) or for the next byte of a line. Lets a host that types from a
// script know when the board has read everything it was sent.
void port_serial_waiting_for_input(bool key);
