// Complex numbers: a pair of single-precision floats.
#include <cmath>

#include "py/obj.h"
#include "py/argcheck.h"
#include "py/objint.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "py/vxprint.h"

// Provides the complex number type, with both parts held as floats inside the object. Constructor,
// operators and the attribute reader work on plain floats, and new complex results are boxed by
// vx_obj_new_complex; no code here writes to an object after that, so an operand can be returned
// as its own result. Binary arithmetic is written against two floats for the left side, so it also
// serves a left operand that is not a complex object. An unsupported operation or operand yields
// VX_OBJ_NULL, while a mathematical error such as division by zero raises.
struct vx_obj_complex_t {
    vx_obj_base_t base;
    vx_float_t real;
    vx_float_t imag;
};

// A purely imaginary number (real part zero, either sign) prints as 2j;
// otherwise (1+2j). Both parts print in the shortest round-trip form.
static void complex_print(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind) {
    vx_obj_complex_t *o = VX_OBJ_TO_PTR<vx_obj_complex_t>(o_in);
    char buf[24];
    // A NaN real part fails this comparison and so prints in the bracketed form.
    if (o->real == 0) {
        vx_format_float(o->imag, buf, sizeof(buf), 'g', 99, '\0');
        vx_printf(print, "%sj", buf);
    } else {
        vx_format_float(o->real, buf, sizeof(buf), 'g', 99, '\0');
        vx_printf(print, "(%s", buf);
        // The '+' argument supplies the sign between the two parts, since neither format string
        // contains one; a negative imaginary part brings its own minus, as in (1-2j).
        vx_format_float(o->imag, buf, sizeof(buf), 'g', 99, '+');
        vx_printf(print, "%sj)", buf);
    }
}

// complex(), complex(text), complex(x), complex(real, imag) where either
// argument may itself be complex.
static vx_obj_t complex_make_new(const vx_obj_type_t *type_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(0, 2, false));
    if (n_args == 0) {
        return vx_obj_new_complex(0, 0);
    }
    if (n_args == 1) {
        vx_obj_t x = args[0];
        if (vx_obj_is_str_or_bytes(x)) {
            size_t len;
            const char *s = vx_obj_str_get_data(x, &len);
            return vx_parse_num_decimal(s, len, true, true, nullptr);
        }
        if (vx_obj_is_type(x, &vx_type_complex)) {
            // No copy is needed, because complex objects do not change once built.
            return x;
        }
        vx_float_t re, im;
        vx_obj_get_complex(x, &re, &im);
        return vx_obj_new_complex(re, im);
    }
    vx_float_t re, im, b_re, b_im;
    vx_obj_get_complex(args[0], &re, &im);
    vx_obj_get_complex(args[1], &b_re, &b_im);
    // The second argument is multiplied by j before the sum: (c+dj)j is -d+cj, so its imaginary
    // part is taken off the real result. complex(1+2j, 3+4j) gives 1-4 and 2+3, that is -3+5j.
    return vx_obj_new_complex(re - b_im, im + b_re);
}

static vx_obj_t complex_unary_op(vx_unary_op_t op, vx_obj_t o_in) {
    vx_obj_complex_t *o = VX_OBJ_TO_PTR<vx_obj_complex_t>(o_in);
    switch (op) {
        case VX_UNARY_OP_BOOL:
            return vx_obj_new_bool(o->real != 0 || o->imag != 0);
        case VX_UNARY_OP_POSITIVE:
        case VX_UNARY_OP_COMPLEX_MAYBE:
            return o_in;
        case VX_UNARY_OP_NEGATIVE:
            return vx_obj_new_complex(-o->real, -o->imag);
        case VX_UNARY_OP_ABS:
            // hypotf avoids the overflow that squaring large single-precision parts by hand would
            // cause; 3+4j gives 5.0.
            return vx_obj_new_float(hypotf(o->real, o->imag));
        case VX_UNARY_OP_HASH:
            // Like the hash of each part combined, so 2+0j hashes as 2.
            return VX_OBJ_NEW_SMALL_INT(vx_obj_float_hash(o->imag) ^ vx_obj_float_hash(o->real));
        default:
            return VX_OBJ_NULL;
    }
}

// Returns VX_OBJ_NULL, without raising, when rhs_in cannot be read as a complex number or the
// operation has no case here, ordering comparisons included.
vx_obj_t vx_obj_complex_binary_op(vx_binary_op_t op, vx_float_t lhs_real, vx_float_t lhs_imag, vx_obj_t rhs_in) {
    // In-place operators become their plain counterparts by a constant shift, which needs both
    // groups of the enum to list the operators in the same order. The result is a new object
    // either way.
    if (op >= VX_BINARY_OP_INPLACE_OR && op <= VX_BINARY_OP_INPLACE_POWER) {
        op = (vx_binary_op_t)(op + (VX_BINARY_OP_OR - VX_BINARY_OP_INPLACE_OR));
    }
    vx_float_t rhs_real, rhs_imag;
    if (!vx_obj_get_complex_maybe(rhs_in, &rhs_real, &rhs_imag)) {
        return VX_OBJ_NULL;
    }
    switch (op) {
        case VX_BINARY_OP_ADD:
            return vx_obj_new_complex(lhs_real + rhs_real, lhs_imag + rhs_imag);
        case VX_BINARY_OP_SUBTRACT:
            return vx_obj_new_complex(lhs_real - rhs_real, lhs_imag - rhs_imag);
        case VX_BINARY_OP_MULTIPLY:
            return vx_obj_new_complex(lhs_real * rhs_real - lhs_imag * rhs_imag,
                lhs_real * rhs_imag + lhs_imag * rhs_real);
        case VX_BINARY_OP_TRUE_DIVIDE:
            // A real divisor divides both parts directly, and this is also where a zero divisor of
            // either sign is caught before any division.
            if (rhs_imag == 0) {
                if (rhs_real == 0) {
                    vx_raise_msg(&vx_type_ZeroDivisionError, VX_ERROR_TEXT("complex divide by zero"));
                }
                return vx_obj_new_complex(lhs_real / rhs_real, lhs_imag / rhs_real);
            }
            if (rhs_real == 0) {
                // Dividing by dj turns a+bj into b/d - (a/d)j: (4+6j)/2j gives 3-2j.
                return vx_obj_new_complex(lhs_imag / rhs_imag, -lhs_real / rhs_imag);
            } else {
                // Multiply by the conjugate, over the squared magnitude.
                vx_float_t d = rhs_real * rhs_real + rhs_imag * rhs_imag;
                // For (1+2j)/(3+4j), d is 25 and the result is 11/25 + (2/25)j, or 0.44+0.08j.
                return vx_obj_new_complex((lhs_real * rhs_real + lhs_imag * rhs_imag) / d,
                    (lhs_imag * rhs_real - lhs_real * rhs_imag) / d);
            }
        case VX_BINARY_OP_FLOOR_DIVIDE:
            // The raise does not return, so control cannot run on into the power case.
            vx_raise_TypeError(VX_ERROR_TEXT("can't truncate-divide a complex number"));
        case VX_BINARY_OP_POWER: {
            // A zero base must be settled before the logarithm below, which would be minus
            // infinity. 0**0 is 1, 0**2 is 0, and a negative or non-real exponent raises.
            if (lhs_real == 0 && lhs_imag == 0) {
                if (rhs_imag == 0 && rhs_real == 0) {
                    return vx_obj_new_complex(1, 0);
                }
                if (rhs_imag == 0 && rhs_real > 0) {
                    return vx_obj_new_complex(0, 0);
                }
                vx_raise_msg(&vx_type_ZeroDivisionError, VX_ERROR_TEXT("0.0 to a complex power"));
            }
            // z ** w = exp(w log z) in polar form.
            vx_float_t ln_mag = logf(hypotf(lhs_real, lhs_imag));
            vx_float_t arg = atan2f(lhs_imag, lhs_real);
            vx_float_t mag = expf(rhs_real * ln_mag - rhs_imag * arg);
            vx_float_t angle = rhs_real * arg + rhs_imag * ln_mag;
            return vx_obj_new_complex(mag * cosf(angle), mag * sinf(angle));
        }
        case VX_BINARY_OP_EQUAL:
            return vx_obj_new_bool(lhs_real == rhs_real && lhs_imag == rhs_imag);
        default:
            return VX_OBJ_NULL;
    }
}

static vx_obj_t complex_binary_op(vx_binary_op_t op, vx_obj_t lhs_in, vx_obj_t rhs_in) {
    vx_obj_complex_t *lhs = VX_OBJ_TO_PTR<vx_obj_complex_t>(lhs_in);
    return vx_obj_complex_binary_op(op, lhs->real, lhs->imag, rhs_in);
}

// A null dest[0] marks a load, and the value found is put there. An unknown name leaves dest[0]
// null, and a store or delete returns with dest untouched.
static void complex_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest) {
    if (dest[0] != VX_OBJ_NULL) {
        // Read-only attributes.
        return;
    }
    vx_obj_complex_t *self = VX_OBJ_TO_PTR<vx_obj_complex_t>(self_in);
    if (attr == VX_QSTR_real) {
        dest[0] = vx_obj_new_float(self->real);
    } else if (attr == VX_QSTR_imag) {
        dest[0] = vx_obj_new_float(self->imag);
    }
}

// A NaN part makes a number unequal to itself, hence the irreflexive flag: identity must not stand
// in for equality.
VX_DEFINE_CONST_OBJ_TYPE(vx_type_complex, VX_QSTR_complex, TYPE_FLAG_EQ_IRREFLEXIVE | TYPE_FLAG_EQ_ANY_TYPE,
    vx_slot_make_new(complex_make_new),
    vx_slot_print(complex_print),
    vx_slot_unary_op(complex_unary_op),
    vx_slot_binary_op(complex_binary_op),
    vx_slot_attr(complex_attr));

vx_obj_t vx_obj_new_complex(vx_float_t real, vx_float_t imag) {
    vx_obj_complex_t *o = vx_obj_malloc(vx_obj_complex_t, &vx_type_complex);
    o->real = real;
    o->imag = imag;
    return VX_OBJ_FROM_PTR(o);
}

// self_in must already be known to be a complex object; its parts are read without a type test
// here.
void vx_obj_complex_get(vx_obj_t self_in, vx_float_t *real, vx_float_t *imag) {
    vx_obj_complex_t *self = VX_OBJ_TO_PTR<vx_obj_complex_t>(self_in);
    *real = self->real;
    *imag = self->imag;
}
