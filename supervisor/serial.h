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
