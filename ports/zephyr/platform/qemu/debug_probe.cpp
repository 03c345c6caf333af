// No debug probe is attached on the emulated machine: nothing asks the
// firmware to run a program, and the console is a plain UART.
#include "debug_probe.h"

bool debug_probe_run_requested() {
    return false;
}

void debug_probe_exit(int status, size_t heap_peak, size_t python_heap_peak, size_t live_peak) {
    (void)status;
    (void)heap_peak;
    (void)python_heap_peak;
    (void)live_peak;
    for (;;) {
    }
}

long debug_probe_program_size() {
    return -1;
}

long debug_probe_program_read(char *buf, size_t max) {
    (void)buf;
    (void)max;
    return -1;
}

const char *debug_probe_program_name() {
    return "";
}

void debug_probe_console_wait(bool key) {
    (void)key;
}

void debug_probe_console_wait_on(bool key, const device *uart) {
    (void)key;
    (void)uart;
}

uint32_t debug_probe_alloc_fault(bool *port_heap) {
    *port_heap = false;
    return 0;
}

void debug_probe_console_wait_over() {
}

bool debug_probe_ram_full() {
    return false;
}

void debug_probe_status_color(uint32_t rgb) {
    (void)rgb;
}
