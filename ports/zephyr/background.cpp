// Background-work hooks of the port: none needed on this board.
#include "supervisor/port.h"

void port_start_background_tick() {
}

void port_finish_background_tick() {
}

void port_background_task() {
}

void port_gc_collect() {
}
