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
