// Defaults for the hardware resets of modules that are not built in yet.
#include "ports/zephyr/supervisor/port_hooks.h"

__attribute__((weak)) void i2sout_reset() {
}

__attribute__((weak)) void i2sout_gc_collect() {
}
