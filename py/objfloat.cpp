// The float type: single precision held in the object word.
#include <cmath>
#include <cstring>

#include "py/obj.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "py/vxprint.h"

static void float_print(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind) {
    vx_float_t o_val = vx_obj_float_get(o_in);
    char buf[32];
    vx_format_float(o_val, buf, sizeof(buf), 'g', 8, '\0');
    vx_print_str(print, buf);
    if (strchr(buf, '.') == nullptr && strchr(buf, 'e') == nullptr && strchr(buf, 'n') == nullptr) {
        vx_print_str(print, ".0");
    }
}

// Hash of a float: an integral value hashes like the equal integer.
static vx_obj_t float_unary_op(vx_unary_op_t op, vx_obj_t o_in) {
    vx_float_t val = vx_obj_float_get(o_in);
    switch (op) {
        case VX_UNARY_OP_BOOL:
            return vx_obj_new_bool(val != 0);
        case VX_UNARY_OP_POSITIVE:
            return o_in;
        case VX_UNARY_OP_NEGATIVE:
            return vx_obj_new_float(-val);
        case VX_UNARY_OP_ABS:
            return std::signbit(val) ? vx_obj_new_float(-val) : o_in;
        case VX_UNARY_OP_FLOAT_MAYBE:
            return o_in;
        case VX_UNARY_OP_HASH: {
            if (val != val) {
                return VX_OBJ_NEW_SMALL_INT(0);
            }
            if (val == (vx_float_t)(vx_int_t)val && val >= -1073741824.0f && val < 1073741824.0f) {
                return VX_OBJ_NEW_SMALL_INT((vx_int_t)val);
            }
            return VX_OBJ_NEW_SMALL_INT((vx_int_t)(std::bit_cast<uint32_t>(val) >> 2));
        }
        default:
            return VX_OBJ_NULL;
    }
}

// Floor division and modulo with Python signs: the remainder takes the sign
// of the divisor.
void vx_obj_float_divmod(vx_float_t *x, vx_float_t *y) {
    vx_float_t mod = fmodf(*x, *y);
    vx_float_t div = (*x - mod) / *y;
    if (mod == 0) {
        mod = copysignf(0, *y);
    } else if ((mod < 0) != (*y < 0)) {
        mod += *y;
        div -= 1;
    }
    vx_float_t floordiv;
    if (div != 0) {
        floordiv = floorf(div);
        if (div - floordiv > 0.5f) {
            floordiv += 1;
        }
    } else {
        floordiv = copysignf(0, *x / *y);
    }
    *x = floordiv;
    *y = mod;
}

vx_obj_t vx_obj_float_binary_op(vx_binary_op_t op, vx_float_t lhs_val, vx_obj_t rhs_in) {
    vx_float_t rhs_val;
    if (vx_obj_is_type(rhs_in, &vx_type_complex)) {
        return vx_obj_complex_binary_op(op, lhs_val, 0, rhs_in);
    }
    if (!vx_obj_get_float_maybe(rhs_in, &rhs_val)) {
        return VX_OBJ_NULL;
    }
    switch (op) {
        case VX_BINARY_OP_ADD:
        case VX_BINARY_OP_INPLACE_ADD:
            return vx_obj_new_float(lhs_val + rhs_val);
        case VX_BINARY_OP_SUBTRACT:
        case VX_BINARY_OP_INPLACE_SUBTRACT:
            return vx_obj_new_float(lhs_val - rhs_val);
        case VX_BINARY_OP_MULTIPLY:
        case VX_BINARY_OP_INPLACE_MULTIPLY:
            return vx_obj_new_float(lhs_val * rhs_val);
        case VX_BINARY_OP_TRUE_DIVIDE:
        case VX_BINARY_OP_INPLACE_TRUE_DIVIDE:
            if (rhs_val == 0) {
                vx_raise_ZeroDivisionError();
            }
            return vx_obj_new_float(lhs_val / rhs_val);
        case VX_BINARY_OP_FLOOR_DIVIDE:
        case VX_BINARY_OP_INPLACE_FLOOR_DIVIDE:
        case VX_BINARY_OP_MODULO:
        case VX_BINARY_OP_INPLACE_MODULO:
        case VX_BINARY_OP_DIVMOD: {
            if (rhs_val == 0) {
                vx_raise_ZeroDivisionError();
            }
            vx_float_t q = lhs_val, r = rhs_val;
            vx_obj_float_divmod(&q, &r);
            if (op == VX_BINARY_OP_DIVMOD) {
                vx_obj_t t[2] = {vx_obj_new_float(q), vx_obj_new_float(r)};
                return vx_obj_new_tuple(2, t);
            }
            return vx_obj_new_float(op == VX_BINARY_OP_MODULO || op == VX_BINARY_OP_INPLACE_MODULO ? r : q);
        }
        case VX_BINARY_OP_POWER:
        case VX_BINARY_OP_INPLACE_POWER:
            if (lhs_val == 0 && rhs_val < 0 && !std::isinf(rhs_val)) {
                vx_raise_ZeroDivisionError();
            }
            if (lhs_val < 0 && rhs_val != floorf(rhs_val) && !std::isnan(rhs_val)) {
                return vx_obj_complex_binary_op(op, lhs_val, 0, rhs_in);
            }
            return vx_obj_new_float(powf(lhs_val, rhs_val));
        case VX_BINARY_OP_EQUAL:
            return vx_obj_new_bool(lhs_val == rhs_val);
        case VX_BINARY_OP_LESS:
            return vx_obj_new_bool(lhs_val < rhs_val);
        case VX_BINARY_OP_MORE:
            return vx_obj_new_bool(lhs_val > rhs_val);
        case VX_BINARY_OP_LESS_EQUAL:
            return vx_obj_new_bool(lhs_val <= rhs_val);
        case VX_BINARY_OP_MORE_EQUAL:
            return vx_obj_new_bool(lhs_val >= rhs_val);
        default:
            return VX_OBJ_NULL;
    }
}

static vx_obj_t float_binary_op(vx_binary_op_t op, vx_obj_t lhs_in, vx_obj_t rhs_in) {
    return vx_obj_float_binary_op(op, vx_obj_float_get(lhs_in), rhs_in);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_float, VX_QSTR_float, TYPE_FLAG_EQ_IRREFLEXIVE | TYPE_FLAG_EQ_ANY_TYPE | TYPE_FLAG_JSON,
    vx_slot_print(float_print),
    vx_slot_unary_op(float_unary_op),
    vx_slot_binary_op(float_binary_op));
