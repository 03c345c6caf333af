// synthio.Math: a block that combines three block inputs by one operation.
#pragma once

#include "py/obj.h"
#include "shared-module/synthio/block.h"

enum synthio_math_operation_t : uint8_t {
    OP_SUM = 0,
    OP_ADD_SUB = 1,
    OP_PRODUCT = 2,
    OP_MUL_DIV = 3,
    OP_SCALE_OFFSET = 4,
    OP_OFFSET_SCALE = 5,
    OP_LERP = 6,
    OP_CONSTRAINED_LERP = 7,
    OP_DIV_ADD = 8,
    OP_ADD_DIV = 9,
    OP_MID = 10,
    OP_MIN = 11,
    OP_MAX = 12,
    OP_ABS = 13,
};
#define SYNTHIO_MATH_OPERATION_COUNT 14

struct synthio_math_obj_t {
    synthio_block_base_t base;
    synthio_block_slot_t inputs[3];  // a, b, c
    synthio_math_operation_t operation;
};

extern const vx_obj_type_t synthio_math_type;
extern const synthio_block_proto_t synthio_math_block_proto;

// The operation on a, b and c in single precision.
vx_float_t synthio_math_apply(synthio_math_operation_t op, vx_float_t a, vx_float_t b, vx_float_t c);
