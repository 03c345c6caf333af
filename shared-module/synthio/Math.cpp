// synthio.Math: the fourteen operations.
#include "shared-module/synthio/Math.h"

#include <cmath>

#include "py/runtime.h"

// Computes one value from up to three block inputs: math_tick, reached through the proto table,
// reads the slots and passes them to synthio_math_apply, which selects the formula. Operations
// that divide return 0 for a zero divisor.
static vx_float_t lerp(vx_float_t a, vx_float_t b, vx_float_t c) {
    return a * (1 - c) + b * c;
}

static vx_float_t min2(vx_float_t x, vx_float_t y) {
    return y < x ? y : x;
}

static vx_float_t max2(vx_float_t x, vx_float_t y) {
    return y > x ? y : x;
}

vx_float_t synthio_math_apply(synthio_math_operation_t op, vx_float_t a, vx_float_t b, vx_float_t c) {
    switch (op) {
        case OP_SUM:
            return a + b + c;
        case OP_ADD_SUB:
            return a + b - c;
        case OP_PRODUCT:
            return a * b * c;
        case OP_MUL_DIV:
            return c == 0 ? 0 : a * b / c;
        case OP_SCALE_OFFSET:
            return a * b + c;
        case OP_OFFSET_SCALE:
            return (a + b) * c;
        case OP_LERP:
            return lerp(a, b, c);
        case OP_CONSTRAINED_LERP:
            // The negated test also sends a NaN c to 0; c = 1.5 is held at 1, which gives b.
            return lerp(a, b, !(c >= 0) ? 0 : (c > 1 ? 1 : c));
        case OP_DIV_ADD:
            // A zero b drops c as well: the whole result is 0, not c.
            return b == 0 ? 0 : a / b + c;
        case OP_ADD_DIV:
            return c == 0 ? 0 : (a + b) / c;
        // For 5, 1, 3: the larger of 1 and min(5, 3) is 3.
        case OP_MID:
            // The value between the other two.
            return max2(min2(a, b), min2(max2(a, b), c));
        case OP_MIN:
            return min2(min2(a, b), c);
        case OP_MAX:
            return max2(max2(a, b), c);
        case OP_ABS:
            return fabsf(a);
    }
    return 0;
}

static vx_float_t math_tick(vx_obj_t self_in) {
    synthio_math_obj_t *self = VX_OBJ_TO_PTR<synthio_math_obj_t>(self_in);
    vx_float_t a = synthio_block_slot_get(&self->inputs[0]);
    // Returns before b and c are read, so this tick does not evaluate blocks in those slots.
    if (self->operation == OP_ABS) {
        return fabsf(a);
    }
    vx_float_t b = synthio_block_slot_get(&self->inputs[1]);
    vx_float_t c = synthio_block_slot_get(&self->inputs[2]);
    return synthio_math_apply(self->operation, a, b, c);
}

const synthio_block_proto_t synthio_math_block_proto = {VX_QSTR_synthio_block, math_tick, nullptr};
