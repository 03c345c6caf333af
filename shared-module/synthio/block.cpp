// Block inputs and the block clock.
#include "shared-module/synthio/block.h"

#include <cmath>

#include "py/runtime.h"

// Resolves synthesizer parameters that are either constants or live blocks. Assignment turns
// whatever is not a block into a float object, so a read either unpacks that float or takes the
// block's value, recomputed only when its last_tick differs from the global clock. Advancing the
// clock is thus what makes blocks move on.
uint8_t synthio_global_tick;
vx_float_t synthio_global_rate_scale;
vx_float_t synthio_global_W_scale;

void shared_bindings_synthio_lfo_tick(uint32_t sample_rate, uint16_t samples) {
    synthio_global_rate_scale = (vx_float_t)samples / (vx_float_t)sample_rate;
    synthio_global_W_scale = (2 * (vx_float_t)M_PI) / (vx_float_t)sample_rate;
    synthio_global_tick++;
}

const synthio_block_proto_t *synthio_block_get_proto(vx_obj_t obj) {
    return static_cast<const synthio_block_proto_t *>(vx_proto_get(VX_QSTR_synthio_block, obj));
}

void synthio_block_assign_slot(vx_obj_t obj, synthio_block_slot_t *slot, qstr arg_name) {
    if (synthio_block_get_proto(obj) != nullptr) {
        slot->obj = obj;
        return;
    }
    // None skips the conversion and keeps this 0.
    vx_float_t value = 0;
    if (obj != vx_const_none && !vx_obj_get_float_maybe(obj, &value)) {
        vx_raise_TypeError_varg(VX_ERROR_TEXT("%q must be of type %q, not %q"), arg_name, VX_QSTR_BlockInput,
            (qstr)vx_obj_get_type(obj)->name);
    }
    slot->obj = vx_obj_new_float(value);
}

vx_float_t synthio_block_slot_get(const synthio_block_slot_t *slot) {
    vx_obj_t obj = slot->obj;
    if (vx_obj_is_float(obj)) {
        return vx_obj_float_get(obj);
    }
    const synthio_block_proto_t *proto = synthio_block_get_proto(obj);
    if (proto == nullptr) {
        return 0;
    }
    synthio_block_base_t *block = VX_OBJ_TO_PTR<synthio_block_base_t>(obj);
    if (block->last_tick != synthio_global_tick) {
        // Stamped before tick runs, so a block that reaches itself through its own inputs gets its
        // previous value instead of recursing without end.
        block->last_tick = synthio_global_tick;
        block->value = proto->tick(obj);
    }
    return block->value;
}

vx_float_t synthio_block_slot_get_limited(const synthio_block_slot_t *slot, vx_float_t lo, vx_float_t hi) {
    vx_float_t v = synthio_block_slot_get(slot);
    // NaN compares false both ways: it becomes the lower limit.
    if (!(v >= lo)) {
        return lo;
    }
    return v > hi ? hi : v;
}

int32_t synthio_block_slot_get_scaled(const synthio_block_slot_t *slot, vx_float_t lo, vx_float_t hi) {
    // With limits -1 and 1, 0.5 gives 16384 and 1.0 gives 32768, one more than an int16_t holds.
    return (int32_t)lroundf(synthio_block_slot_get_limited(slot, lo, hi) * 32768);
}
