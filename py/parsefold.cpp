// Constant folding arithmetic. Two small integers, and floats under + - * /,
// are computed here directly: their results are exactly what the run-time
// operators give, and no allocation or trap is needed. Everything else goes
// through the run-time operator inside a trap, after a size estimate has ruled
// out results too big to be worth keeping in the code.
#include <bit>

#include "py/nlr.h"
#include "py/objint.h"
#include "py/parsefold.h"
#include "py/runtime.h"

bool vx_parse_fold_get_number(vx_parse_node_t pn, vx_obj_t *num) {
    if (vx_parse_node_is_small_int(pn)) {
        *num = (vx_obj_t)pn;
        return true;
    }
    if (!vx_parse_node_is_struct_kind(pn, RULE_const_object)) {
        return false;
    }
    vx_obj_t o = vx_parse_node_struct(pn)->nodes[0];
    if (vx_obj_is_int(o) || vx_obj_is_float(o)) {
        *num = o;
        return true;
    }
    return false;
}

namespace {
enum fold_t : uint8_t {
    FOLD_DONE,    // *result holds the value
    FOLD_NEVER,   // the operation raises or yields no number: no folding
    FOLD_RUNTIME, // ask the run-time operator
};
} // namespace

static bool small_int_fits(long long v) {
    return v >= VX_SMALL_INT_MIN && v <= VX_SMALL_INT_MAX;
}

// Two small integers, when the result is a small integer too.
static fold_t fold_small_ints(vx_binary_op_t op, vx_int_t a, vx_int_t b, vx_obj_t *result) {
    long long r;
    switch (op) {
        case VX_BINARY_OP_OR:
            r = a | b;
            break;
        case VX_BINARY_OP_XOR:
            r = a ^ b;
            break;
        case VX_BINARY_OP_AND:
            r = a & b;
            break;
        case VX_BINARY_OP_LSHIFT:
            if (b < 0) {
                return FOLD_NEVER;
            }
            if (a == 0) {
                r = 0;
                break;
            }
            if (b > 31) {
                return FOLD_RUNTIME;
            }
            r = (long long)a << b;
            break;
        case VX_BINARY_OP_RSHIFT:
            if (b < 0) {
                return FOLD_NEVER;
            }
            r = a >> (b > 31 ? 31 : b);
            break;
        case VX_BINARY_OP_ADD:
            r = (long long)a + b;
            break;
        case VX_BINARY_OP_SUBTRACT:
            r = (long long)a - b;
            break;
        case VX_BINARY_OP_MULTIPLY:
            r = (long long)a * b;
            break;
        case VX_BINARY_OP_FLOOR_DIVIDE:
            if (b == 0) {
                return FOLD_NEVER;
            }
            r = vx_small_int_floor_divide(a, b);
            break;
        case VX_BINARY_OP_MODULO:
            if (b == 0) {
                return FOLD_NEVER;
            }
            r = vx_small_int_modulo(a, b);
            break;
        case VX_BINARY_OP_TRUE_DIVIDE:
            if (b == 0) {
                return FOLD_NEVER;
            }
            *result = vx_obj_new_float((vx_float_t)a / (vx_float_t)b);
            return FOLD_DONE;
        case VX_BINARY_OP_POWER: {
            if (b < 0) {
                // A float result: the run-time operator knows how.
                return FOLD_RUNTIME;
            }
            long long base = a;
            r = 1;
            for (vx_uint_t e = (vx_uint_t)b; e != 0; e >>= 1) {
                if (e & 1) {
                    r *= base;
                    if (!small_int_fits(r)) {
                        return FOLD_RUNTIME;
                    }
                }
                if (e > 1) {
                    base *= base;
                    if (!small_int_fits(base)) {
                        return FOLD_RUNTIME;
                    }
                }
            }
            break;
        }
        case VX_BINARY_OP_MAT_MULTIPLY:
            return FOLD_NEVER;
        default:
            return FOLD_RUNTIME;
    }
    if (!small_int_fits(r)) {
        return FOLD_RUNTIME;
    }
    *result = VX_OBJ_NEW_SMALL_INT((vx_int_t)r);
    return FOLD_DONE;
}

// A float, or a small integer as a float.
static bool float_value(vx_obj_t o, vx_float_t *f) {
    if (vx_obj_is_float(o)) {
        *f = vx_obj_float_get(o);
        return true;
    }
    if (vx_obj_is_small_int(o)) {
        *f = (vx_float_t)VX_OBJ_SMALL_INT_VALUE(o);
        return true;
    }
    return false;
}

// + - * / with a float operand, in single precision as at run time.
static fold_t fold_floats(vx_binary_op_t op, vx_obj_t lhs, vx_obj_t rhs, vx_obj_t *result) {
    vx_float_t a, b;
    if (!float_value(lhs, &a) || !float_value(rhs, &b)) {
        return FOLD_RUNTIME;
    }
    vx_float_t r;
    switch (op) {
        case VX_BINARY_OP_ADD:
            r = a + b;
            break;
        case VX_BINARY_OP_SUBTRACT:
            r = a - b;
            break;
        case VX_BINARY_OP_MULTIPLY:
            r = a * b;
            break;
        case VX_BINARY_OP_TRUE_DIVIDE:
            if (b == 0) {
                return FOLD_NEVER;
            }
            r = a / b;
            break;
        default:
            return FOLD_RUNTIME;
    }
    *result = vx_obj_new_float(r);
    return FOLD_DONE;
}

// Bits of an integer's magnitude; SIZE_MAX when that cannot be told.
static size_t int_bits(vx_obj_t o) {
    if (vx_obj_is_small_int(o)) {
        vx_int_t v = VX_OBJ_SMALL_INT_VALUE(o);
        vx_uint_t m = v < 0 ? -(vx_uint_t)v : (vx_uint_t)v;
        return VX_BITS_PER_WORD - std::countl_zero(m);
    }
    // A big integer knows its size through int.bit_length().
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_obj_t dest[2];
        vx_load_method_maybe(o, VX_QSTR_bit_length, dest);
        vx_obj_t n = VX_OBJ_NULL;
        if (dest[0] != VX_OBJ_NULL) {
            vx_obj_t call[2] = {dest[0], dest[1]};
            n = vx_call_method_n_kw(0, 0, call);
        }
        nlr_pop();
        return vx_obj_is_small_int(n) ? (size_t)VX_OBJ_SMALL_INT_VALUE(n) : SIZE_MAX;
    }
    return SIZE_MAX;
}

// False when an integer operation would make a result far beyond the fold
// limit: such a result is not even computed. The estimate bounds the work
// (results of a few hundred bits at most); the exact limit is checked on the
// result.
static bool int_result_size_ok(vx_binary_op_t op, vx_obj_t lhs, vx_obj_t rhs) {
    if (!vx_obj_is_int(lhs) || !vx_obj_is_int(rhs)) {
        return true;
    }
    const size_t limit = 2 * VX_PARSE_FOLD_MAX_INT_BITS;
    switch (op) {
        case VX_BINARY_OP_POWER: {
            size_t base_bits = int_bits(lhs);
            if (base_bits <= 1) {
                // 0, 1 and -1 to any power.
                return true;
            }
            if (vx_obj_int_sign(rhs) < 0) {
                return true;
            }
            if (!vx_obj_is_small_int(rhs)) {
                return false;
            }
            return base_bits <= limit && (size_t)VX_OBJ_SMALL_INT_VALUE(rhs) <= limit / (base_bits - 1);
        }
        case VX_BINARY_OP_LSHIFT: {
            size_t bits = int_bits(lhs);
            if (bits == 0 || vx_obj_int_sign(rhs) < 0) {
                return true;
            }
            return vx_obj_is_small_int(rhs) && bits <= limit && (size_t)VX_OBJ_SMALL_INT_VALUE(rhs) <= limit - bits;
        }
        case VX_BINARY_OP_MULTIPLY: {
            size_t a = int_bits(lhs);
            size_t b = int_bits(rhs);
            return a <= limit && b <= limit - a;
        }
        default:
            // Sums, differences, quotients and bit operations do not grow.
            return true;
    }
}

// The run-time result, unless it raises, is complex or is too big.
static bool fold_at_runtime_op(vx_obj_t (*run)(vx_binary_op_t, vx_unary_op_t, vx_obj_t, vx_obj_t),
                               vx_binary_op_t bop, vx_unary_op_t uop, vx_obj_t lhs, vx_obj_t rhs,
                               vx_obj_t *result) {
    vx_obj_t r;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        r = run(bop, uop, lhs, rhs);
        nlr_pop();
    } else {
        return false;
    }
    if (vx_obj_is_type(r, &vx_type_complex)) {
        return false;
    }
    if (vx_obj_is_int(r) && !vx_obj_is_small_int(r) && int_bits(r) > VX_PARSE_FOLD_MAX_INT_BITS) {
        return false;
    }
    *result = r;
    return true;
}

static vx_obj_t run_binary(vx_binary_op_t bop, vx_unary_op_t, vx_obj_t lhs, vx_obj_t rhs) {
    return vx_binary_op(bop, lhs, rhs);
}

static vx_obj_t run_unary(vx_binary_op_t, vx_unary_op_t uop, vx_obj_t arg, vx_obj_t) {
    return vx_unary_op(uop, arg);
}

bool vx_parse_fold_binary_op(vx_binary_op_t op, vx_obj_t lhs, vx_obj_t rhs, vx_obj_t *result) {
    fold_t f = FOLD_RUNTIME;
    if (vx_obj_is_small_int(lhs) && vx_obj_is_small_int(rhs)) {
        f = fold_small_ints(op, VX_OBJ_SMALL_INT_VALUE(lhs), VX_OBJ_SMALL_INT_VALUE(rhs), result);
    } else if (vx_obj_is_float(lhs) || vx_obj_is_float(rhs)) {
        f = fold_floats(op, lhs, rhs, result);
    }
    if (f != FOLD_RUNTIME) {
        return f == FOLD_DONE;
    }
    if (!int_result_size_ok(op, lhs, rhs)) {
        return false;
    }
    return fold_at_runtime_op(run_binary, op, VX_UNARY_OP_POSITIVE, lhs, rhs, result);
}

bool vx_parse_fold_unary_op(vx_unary_op_t op, vx_obj_t arg, vx_obj_t *result) {
    if (op == VX_UNARY_OP_POSITIVE) {
        *result = arg;
        return true;
    }
    if (vx_obj_is_small_int(arg)) {
        vx_int_t v = VX_OBJ_SMALL_INT_VALUE(arg);
        long long r = op == VX_UNARY_OP_INVERT ? ~(long long)v : -(long long)v;
        if (small_int_fits(r)) {
            *result = VX_OBJ_NEW_SMALL_INT((vx_int_t)r);
            return true;
        }
    } else if (vx_obj_is_float(arg) && op == VX_UNARY_OP_NEGATIVE) {
        *result = vx_obj_new_float(-vx_obj_float_get(arg));
        return true;
    }
    return fold_at_runtime_op(run_unary, VX_BINARY_OP_OR, op, arg, VX_OBJ_NULL, result);
}
