// The single per-machine state record.
#include "py/vxstate.h"

vx_state_ctx_t vx_state_ctx;
