// Defaults for what the supervisor and port provide on a full board. A board
// build supplies its own; the interpreter core alone (host tools, unit tests)
// runs with these.
#include "py/gc.h"
#include "py/runtime.h"

__attribute__((weak)) void gc_collect_extra_roots() {}

__attribute__((weak)) void background_callback_run_all() {}

volatile uint8_t vx_background_queued;
