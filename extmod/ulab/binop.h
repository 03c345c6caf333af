// The element-wise engine's operations, shared by the operators and the
// numpy functions built on them.
#pragma once

#include "extmod/ulab/ndarray.h"

enum ulab_op_t : uint8_t {
    ULAB_OP_ADD,
    ULAB_OP_SUB,
    ULAB_OP_MUL,
    ULAB_OP_DIV,
    ULAB_OP_FLOORDIV,
    ULAB_OP_MOD,
    ULAB_OP_POW,
    ULAB_OP_AND,
    ULAB_OP_OR,
    ULAB_OP_XOR,
    ULAB_OP_LSHIFT,
    ULAB_OP_RSHIFT,
    ULAB_OP_MAX,
    ULAB_OP_MIN,
    ULAB_OP_ATAN2,
    ULAB_OP_HYPOT,
    // One operand (the second is ignored).
    ULAB_OP_NEG,
    ULAB_OP_ABS,
    ULAB_OP_INVERT,
    ULAB_OP_NOT,
    ULAB_OP_COPY,
    // Comparisons, which give bool arrays.
    ULAB_OP_LT,
    ULAB_OP_GT,
    ULAB_OP_EQ,
    ULAB_OP_LE,
    ULAB_OP_GE,
    ULAB_OP_NE,
    ULAB_OP_COUNT,
};

// lhs op rhs for array-likes and numbers, broadcast and promoted; into
// `inplace` when given (numpy's same-kind casting rule applies then). Null
// when an operand is neither an array-like nor a number.
vx_obj_t ulab_elementwise(uint8_t op, vx_obj_t lhs, vx_obj_t rhs, ulab_ndarray_t *inplace);
// A one-operand operation (ULAB_OP_NEG to ULAB_OP_COPY) into a new array of
// a's type.
vx_obj_t ulab_unary(uint8_t op, ulab_ndarray_t *a);
