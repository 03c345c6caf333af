// Debug builds: how much of a frame's state the value stack may use.
//
// A frame's state words hold the locals at the top and the value stack
// growing up from the bottom; the prelude records only their sum. The
// emitter records, per finished function, how many of those words are the
// value stack, so that the interpreter can trap a push that would overwrite
// a local (a frame the compiler sized too small). Release builds keep none
// of this.
#pragma once

#include "py/vxconfig.h"
#include "py/misc.h"

#if VX_DEBUG
// Records that the function whose bytecode (prelude first) is at code has
// stack_slots value-stack words in its state.
void vx_framecheck_record(const byte *code, size_t stack_slots);
// The value-stack words of the function at code, or n_state when it was not
// recorded (code not made by this emitter, or an entry since evicted).
size_t vx_framecheck_stack_slots(const byte *code, size_t n_state);
#else
static inline void vx_framecheck_record(const byte *, size_t) {
}
static inline size_t vx_framecheck_stack_slots(const byte *, size_t n_state) {
    return n_state;
}
#endif
