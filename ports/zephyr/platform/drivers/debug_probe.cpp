// The bench's debug probe.
#include "debug_probe.h"

#include "ports/zephyr/platform/usb/usbd_internal.h"
#include "sim/board.h"
#include "sim/usb_board.h"

// Connects the firmware to the bench: run requests, the program and fault settings are read from
// the shared link, while results, console waits and the status colour go back through it or
// through board calls.
bool debug_probe_run_requested() {
    return sim_link()->run_mode != 0;
}

// The figures are stored before the exit call, so they are in the link when the exit is signalled.
void debug_probe_exit(int status, size_t heap_peak, size_t python_heap_peak, size_t live_peak) {
    sim_link()->probe_status = status;
    sim_link()->probe_heap_peak = (uint32_t)heap_peak;
    sim_link()->probe_python_heap_peak = (uint32_t)python_heap_peak;
    sim_link()->probe_live_peak = (uint32_t)live_peak;
    sim_board_exit(SIM_EXIT_PROBE);
}

uint32_t debug_probe_alloc_fault(bool *port_heap) {
    // Bit 31 selects the heap and the low 31 bits are the result: 0x80000005 sets port_heap and
    // returns 5.
    uint32_t f = sim_link()->alloc_fault;
    *port_heap = (f & 0x80000000u) != 0;
    return f & 0x7fffffffu;
}

long debug_probe_program_size() {
    return sim_board_program_size();
}

const char *debug_probe_program_name() {
    return sim_link()->program;
}

long debug_probe_program_read(char *buf, size_t max) {
    return sim_board_read_program(buf, max);
}

void debug_probe_console_wait(bool key) {
    sim_board_console_wait(key ? SIM_WAIT_KEY : SIM_WAIT_LINE);
}

void debug_probe_console_wait_on(bool key, const device *uart) {
    uint32_t read, written;
    // Without counts for this UART, the wait is announced with no read position.
    if (!usbd_cdc_acm_counts(uart, &read, &written)) {
        debug_probe_console_wait(key);
        return;
    }
    sim_usb_board_console_written(written);
    sim_board_console_wait_at(key ? SIM_WAIT_KEY : SIM_WAIT_LINE, read);
}

void debug_probe_status_color(uint32_t rgb) {
    sim_board_led(rgb);
}

void debug_probe_console_wait_over() {
    sim_board_console_wait_over();
}

bool debug_probe_ram_full() {
    return sim_link()->ram_full != 0;
}
