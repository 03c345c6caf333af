// The single per-machine state record. Interned strings of the firmware are
// valid at all times, even before the first virtual machine starts.
#include "py/vxstate.h"

vx_state_ctx_t vx_state_ctx = {.thread = {}, .vm = {.last_pool = &vx_qstr_const_pool}, .mem = {}};
