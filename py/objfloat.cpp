// The float type: single precision held in the object word. All arithmetic
// is done in single precision.
#include <cmath>
#include <cstring>

#include "py/obj.h"
#include "py/argcheck.h"
#include "py/objint.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "py/vxprint.h"

// str and repr alike: shortest text that reads back to the stored value,
// always with a decimal point or exponent.
static void float_print(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind) {
    vx_print_float(print, 'g', VX_FMT_POINT, ' ', vx_obj_float_get(o_in), 0, 99);
}

// float(), float(text), float(number).
static vx_obj_t float_make_new(const vx_obj_type_t *type_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(0, 1, false));
    if (n_args == 0) {
        return vx_obj_new_float(0);
    }
    vx_obj_t x = args[0];
    if (vx_obj_is_float(x)) {
        return x;
    }
    size_t len;
    const char *data = nullptr;
    vx_float_t f;
    if (vx_obj_is_str_or_bytes(x)) {
        data = vx_obj_str_get_data(x, &len);
    } else if (vx_obj_is_obj(x) && vx_obj_get_float_maybe(x, &f)) {
        // A number that also has a buffer (a one-element array) is a number.
        return vx_obj_new_float(f);
    } else {
        vx_buffer_info_t bufinfo;
        if (vx_get_buffer(x, &bufinfo, VX_BUFFER_READ)) {
            data = static_cast<const char *>(bufinfo.buf);
            len = bufinfo.len;
        }
    }
    if (data != nullptr) {
        return vx_parse_num_decimal(data, len, false, false, nullptr);
    }
    return vx_obj_new_float(vx_obj_get_float(x));
}

// Integral values hash like the equal integer: the value itself in the small
// range, else the low 32 bits of the magnitude with the sign, as a big integer
// does. Other finite values (all below 2^23 in magnitude) truncate toward zero.
vx_int_t vx_obj_float_hash(vx_float_t val) {
    // NaN and the infinities are answered first because converting them to an integer type is
    // undefined in C++.
    if (std::isnan(val)) {
        return 0;
    }
    if (std::isinf(val)) {
        return val > 0 ? 314159 : -314159;
    }
    // A value with a fraction is below 2^23 and an integral one is below 2^30 here, so the cast is
    // in range: 2.75 gives 2 and -2.75 gives -2.
    if (val != truncf(val) || fabsf(val) < 1073741824.0f) {
        return (vx_int_t)val;
    }
    uint32_t bits;
    memcpy(&bits, &val, sizeof(bits));
    // The leading 1 bit of a normal number is implied in the stored format and has to be put back.
    uint32_t mant = (bits & 0x7fffff) | 0x800000;
    // Removes the exponent bias and the 23 fraction bits. Values reaching this point are at least
    // 2^30, so shift is at least 7: for 2^30 the field is 157, and 0x800000 << 7 is 0x40000000.
    int shift = (int)((bits >> 23) & 0xff) - 127 - 23;
    // From a shift of 32 on, the low 32 bits are all zero, and shifting a 32-bit word that far
    // would be undefined.
    uint32_t low = shift >= 32 ? 0 : mant << shift;
    return VX_OBJ_SMALL_INT_VALUE(vx_obj_int_hash_from_low_bits(low, (bits >> 31) != 0));
}

static vx_obj_t float_unary_op(vx_unary_op_t op, vx_obj_t o_in) {
    vx_float_t val = vx_obj_float_get(o_in);
    switch (op) {
        case VX_UNARY_OP_BOOL:
            // NaN compares unequal to 0 and so is true; -0.0 is false.
            return vx_obj_new_bool(val != 0);
        case VX_UNARY_OP_POSITIVE:
        case VX_UNARY_OP_FLOAT_MAYBE:
            return o_in;
        case VX_UNARY_OP_NEGATIVE:
            return vx_obj_new_float(-val);
        case VX_UNARY_OP_ABS:
            // Testing the sign bit instead of val < 0 also turns -0.0 into 0.0.
            return std::signbit(val) ? vx_obj_new_float(-val) : o_in;
        case VX_UNARY_OP_HASH:
            return VX_OBJ_NEW_SMALL_INT(vx_obj_float_hash(val));
        default:
            return VX_OBJ_NULL;
    }
}

// Floor division and modulo with Python signs, in place: x becomes the floor
// quotient and y the modulus, which takes the sign of the divisor.
void vx_obj_float_divmod(vx_float_t *x, vx_float_t *y) {
    // fmodf gives a remainder with the sign of the dividend. For 7 and -2 it is 1 and div is -3;
    // the signs differ, so the results become -1 and -4. The divisor must not be zero, which the
    // binary operator checks beforehand.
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
        // div should be integral but may land just under it through rounding: 2.9999998 floors to
        // 2, and the gap above 0.5 brings it back to 3.
        if (div - floordiv > 0.5f) {
            floordiv += 1;
        }
    } else {
        // A zero quotient still carries a sign, taken from the true quotient.
        floordiv = copysignf(0, *x / *y);
    }
    *x = floordiv;
    *y = mod;
}

vx_obj_t vx_obj_float_binary_op(vx_binary_op_t op, vx_float_t lhs_val, vx_obj_t rhs_in) {
    // In-place operators share the code of the plain ones; the subtraction relies on both groups
    // being listed in the same order.
    if (op >= VX_BINARY_OP_INPLACE_OR && op <= VX_BINARY_OP_INPLACE_POWER) {
        op = (vx_binary_op_t)(op + (VX_BINARY_OP_OR - VX_BINARY_OP_INPLACE_OR));
    }
    if (vx_obj_is_type(rhs_in, &vx_type_complex)) {
        return vx_obj_complex_binary_op(op, lhs_val, 0, rhs_in);
    }
    vx_float_t rhs_val;
    if (!vx_obj_get_float_maybe(rhs_in, &rhs_val)) {
        return VX_OBJ_NULL;
    }
    switch (op) {
        case VX_BINARY_OP_ADD:
            return vx_obj_new_float(lhs_val + rhs_val);
        case VX_BINARY_OP_SUBTRACT:
            return vx_obj_new_float(lhs_val - rhs_val);
        case VX_BINARY_OP_MULTIPLY:
            return vx_obj_new_float(lhs_val * rhs_val);
        case VX_BINARY_OP_TRUE_DIVIDE:
            if (rhs_val == 0) {
                vx_raise_ZeroDivisionError();
            }
            return vx_obj_new_float(lhs_val / rhs_val);
        case VX_BINARY_OP_FLOOR_DIVIDE:
        case VX_BINARY_OP_MODULO:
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
            return vx_obj_new_float(op == VX_BINARY_OP_MODULO ? r : q);
        }
        case VX_BINARY_OP_POWER:
            // Zero to a finite negative power is a division by zero; with an exponent of minus
            // infinity powf yields infinity instead.
            if (lhs_val == 0 && rhs_val < 0 && !std::isinf(rhs_val)) {
                vx_raise_ZeroDivisionError();
            }
            // A negative base with a fractional exponent, such as -8 to the power 0.5, has a
            // complex result. NaN differs from its own truncation, so it is excluded explicitly
            // and goes to powf.
            if (lhs_val < 0 && rhs_val != truncf(rhs_val) && !std::isnan(rhs_val)) {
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

// The irreflexive flag matches the equality above, where NaN is not equal even to itself.
VX_DEFINE_CONST_OBJ_TYPE(vx_type_float, VX_QSTR_float, TYPE_FLAG_EQ_IRREFLEXIVE | TYPE_FLAG_EQ_ANY_TYPE | TYPE_FLAG_JSON,
    vx_slot_make_new(float_make_new),
    vx_slot_print(float_print),
    vx_slot_unary_op(float_unary_op),
    vx_slot_binary_op(float_binary_op));
