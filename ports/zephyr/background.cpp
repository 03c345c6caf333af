// Background-work hooks of the port: the collector roots of the I2S output.
#include "supervisor/port.h"

#include "ports/zephyr/supervisor/port_hooks.h"

void port_start_background_tick() {
}

void port_finish_background_tick() {
}

void port_background_task() {
}

// The collector's roots held by the port: what the I2S output plays.
void port_gc_collect() {
    i2sout_gc_collect();
}
