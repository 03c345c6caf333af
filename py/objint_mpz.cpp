// Operators on integers carried out on arbitrary-precision numbers: used when
// an operand is a big integer or a small-integer result left the small range.
// Small operands become two-digit temporaries on the machine stack; every
// result is normalised back to a small integer when it fits.
#include "py/objint.h"
#include "py/objtype.h"
#include "py/runtime.h"

// Works out integer operators in two stages: operands within 62 bits are first tried in machine
// words, and whatever that stage declines, such as an overflowing product, goes on to the
// arbitrary-precision routines. There each operand is read through vx_obj_int_get_mpz, as the
// object's own number or a stack temporary, and the result is built in a separate number.
// vx_obj_int_from_mpz consumes that number and picks the small or big form. Unary operators on big
// integers and three-argument powers end in the same step. A null result means that the operator
// or operand is not handled here.
vx_obj_t vx_obj_int_from_mpz(mpz_t *z) {
    vx_int_t value;
    // Fitting a machine word is not enough: the small range is narrower because part of the word
    // is the tag, so both tests are needed.
    if (mpz_as_int_checked(z, &value) && VX_SMALL_INT_FITS(value)) {
        mpz_deinit(z);
        return VX_OBJ_NEW_SMALL_INT(value);
    }
    vx_obj_int_t *o = vx_obj_malloc(vx_obj_int_t, &vx_type_int);
    // The struct is copied, not its digits. The new record now owns them, so the caller must not
    // release z afterwards.
    o->mpz = *z;
    return VX_OBJ_FROM_PTR(o);
}

// The result points either into the object itself or at temp. It must be treated as read-only, and
// temp and temp_dig must outlive every use of it.
const mpz_t *vx_obj_int_get_mpz(vx_obj_t o, mpz_t *temp, mpz_dig_t *temp_dig) {
    if (vx_obj_is_type(o, &vx_type_int)) {
        return &VX_OBJ_TO_PTR<vx_obj_int_t>(o)->mpz;
    }
    // Anything that is neither a small nor a big integer reads as 1 for True and as 0 otherwise,
    // so callers check is_int_like first.
    vx_int_t v = vx_obj_is_small_int(o) ? VX_OBJ_SMALL_INT_VALUE(o) : (o == vx_const_true);
    mpz_init_fixed_from_int(temp, temp_dig, MPZ_NUM_DIG_FOR_INT, v);
    return temp;
}

// No range is checked here: the value must already lie in the small range.
vx_obj_t vx_obj_int_to_big(vx_int_t value) {
    return VX_OBJ_NEW_SMALL_INT(value);
}

// Bools count as the integers 0 and 1. This is the precondition vx_obj_int_get_mpz depends on.
static bool is_int_like(vx_obj_t o) {
    return vx_obj_is_int(o) || o == vx_const_false || o == vx_const_true;
}

// str, bytes, tuple, list and their subclasses: int * seq is seq * int.
static bool is_repeatable_sequence(vx_obj_t o) {
    if (vx_obj_is_str_or_bytes(o)) {
        return true;
    }
    // A word that is not a pointer to a record cannot be an instance of these classes or their
    // subclasses, so it is dropped before the type lookup.
    if (!vx_obj_is_obj(o)) {
        return false;
    }
    vx_obj_t type = VX_OBJ_FROM_PTR(vx_obj_get_type(o));
    return vx_obj_is_subclass_fast(type, VX_OBJ_FROM_PTR(&vx_type_str)) ||
           vx_obj_is_subclass_fast(type, VX_OBJ_FROM_PTR(&vx_type_bytes)) ||
           vx_obj_is_subclass_fast(type, VX_OBJ_FROM_PTR(&vx_type_tuple)) ||
           vx_obj_is_subclass_fast(type, VX_OBJ_FROM_PTR(&vx_type_list));
}

// The value of an integer below 2^62 in magnitude (a small int or a big int
// of up to four digits with a small top digit) as a machine long long; false
// for anything else.
static inline bool int_within_62_bits(vx_obj_t o, long long *out) {
    if (vx_obj_is_small_int(o)) {
        *out = VX_OBJ_SMALL_INT_VALUE(o);
        return true;
    }
    // Bools end here too, so an operation with a bool operand takes the arbitrary-precision path.
    if (!vx_obj_is_obj(o) || VX_OBJ_TO_PTR<vx_obj_base_t>(o)->type != &vx_type_int) {
        return false;
    }
    const mpz_t *z = &VX_OBJ_TO_PTR<vx_obj_int_t>(o)->mpz;
    // Digits are stored lowest first, so dig[3] is the top one of four. If digits have 16 bits,
    // three of them cover 48 bits and the fourth must stay below 2^14.
    if (z->len > 4 || (z->len == 4 && z->dig[3] >= (1u << (62 - 3 * MPZ_DIG_SIZE)))) {
        return false;
    }
    unsigned long long v = 0;
    // Builds the magnitude from the top digit down, shifting what is already gathered up by one
    // digit each time. The sign is kept apart and applied at the end.
    for (size_t i = z->len; i-- > 0;) {
        v = (v << MPZ_DIG_SIZE) | z->dig[i];
    }
    *out = z->neg ? -(long long)v : (long long)v;
    return true;
}

// Integer work just past the small-int range (products of two small ints,
// masks and sums of them) done in machine words: both operands are below
// 2^62 in magnitude, so sums, differences and bit operations cannot
// overflow and only products are checked. Returns null to leave the operation to the big-int
// code (zero divisors, overflowing products and shifts, powers, true
// division), which gives the same values.
static vx_obj_t int_binary_op_in_words(vx_binary_op_t op, long long a, long long b) {
    long long r;
    switch (op) {
        case VX_BINARY_OP_LESS:
            return vx_obj_new_bool(a < b);
        case VX_BINARY_OP_MORE:
            return vx_obj_new_bool(a > b);
        case VX_BINARY_OP_EQUAL:
            return vx_obj_new_bool(a == b);
        case VX_BINARY_OP_LESS_EQUAL:
            return vx_obj_new_bool(a <= b);
        case VX_BINARY_OP_MORE_EQUAL:
            return vx_obj_new_bool(a >= b);
        case VX_BINARY_OP_NOT_EQUAL:
            return vx_obj_new_bool(a != b);
        case VX_BINARY_OP_ADD:
            r = a + b;
            break;
        case VX_BINARY_OP_SUBTRACT:
            r = a - b;
            break;
        case VX_BINARY_OP_MULTIPLY:
            // For example, 2^30 * 2^30 = 2^60 is kept, while 2^40 * 2^30 = 2^70 does not fit and
            // is left to the big-integer code.
            if (__builtin_mul_overflow(a, b, &r)) {
                return VX_OBJ_NULL;
            }
            break;
        case VX_BINARY_OP_AND:
            r = a & b;
            break;
        case VX_BINARY_OP_OR:
            r = a | b;
            break;
        case VX_BINARY_OP_XOR:
            r = a ^ b;
            break;
        case VX_BINARY_OP_FLOOR_DIVIDE:
        case VX_BINARY_OP_MODULO: {
            if (b == 0) {
                return VX_OBJ_NULL;
            }
            // b & (b - 1) clears the lowest set bit, so zero means a single bit was set. With a =
            // -13 and b = 8 the shift by 3 gives -2 and the mask 7 gives 3, and -2 * 8 + 3 is -13
            // again.
            if (b > 0 && (b & (b - 1)) == 0) {
                // A power of two: floor division is the arithmetic shift and
                // the (non-negative) remainder the low bits, with no division.
                r = op == VX_BINARY_OP_FLOOR_DIVIDE ? a >> __builtin_ctzll((unsigned long long)b) : a & (b - 1);
                break;
            }
            // C++ division truncates toward zero while Python rounds down. For -7 and 3 it gives q
            // = -2 and m = -1; the signs of m and b differ, so they become -3 and 2. A zero
            // remainder needs no correction.
            long long q = a / b;
            long long m = a % b;
            if (m != 0 && ((m < 0) != (b < 0))) {
                q -= 1;
                m += b;
            }
            r = op == VX_BINARY_OP_FLOOR_DIVIDE ? q : m;
            break;
        }
        case VX_BINARY_OP_RSHIFT:
            // A negative count is passed on so that the big-integer code raises the ValueError.
            if (b < 0) {
                return VX_OBJ_NULL;
            }
            // Shifting a 64-bit word by 64 or more is undefined, so the count is capped. For
            // values of this size a shift by 62 already gives 0 or -1, the same as a longer one.
            r = a >> (b > 62 ? 62 : b);
            break;
        default:
            return VX_OBJ_NULL;
    }
    // r may lie outside the small range, so the constructor has to choose the form.
    return vx_obj_new_int_from_ll(r);
}

vx_obj_t vx_obj_int_binary_op(vx_binary_op_t op, vx_obj_t lhs_in, vx_obj_t rhs_in) {
    // Integers are immutable, so an in-place operator is the plain one. The fixed offset works
    // only while both runs of operators are listed in the same order.
    if (op >= VX_BINARY_OP_INPLACE_OR && op <= VX_BINARY_OP_INPLACE_POWER) {
        op = (vx_binary_op_t)(op + (VX_BINARY_OP_OR - VX_BINARY_OP_INPLACE_OR));
    }
    long long a, b;
    // a and b are set only when both calls succeed, and nothing below this block reads them.
    if (int_within_62_bits(lhs_in, &a) && int_within_62_bits(rhs_in, &b)) {
        vx_obj_t r = int_binary_op_in_words(op, a, b);
        if (r != VX_OBJ_NULL) {
            return r;
        }
    }
    if (!is_int_like(lhs_in)) {
        return VX_OBJ_NULL;
    }
    mpz_dig_t lhs_dig[MPZ_NUM_DIG_FOR_INT];
    mpz_dig_t rhs_dig[MPZ_NUM_DIG_FOR_INT];
    mpz_t lhs_temp, rhs_temp;
    // The left number is needed before the right operand's type is known, because the float and
    // complex branches convert it.
    const mpz_t *zlhs = vx_obj_int_get_mpz(lhs_in, &lhs_temp, lhs_dig);

    if (!is_int_like(rhs_in)) {
        if (vx_obj_is_float(rhs_in)) {
            return vx_obj_float_binary_op(op, mpz_as_float(zlhs), rhs_in);
        }
        if (vx_obj_is_type(rhs_in, &vx_type_complex)) {
            return vx_obj_complex_binary_op(op, mpz_as_float(zlhs), 0, rhs_in);
        }
        // The operands are exchanged so that the sequence type's own repeat code runs; in-place
        // multiplication has already been turned into the plain operator.
        if (op == VX_BINARY_OP_MULTIPLY && is_repeatable_sequence(rhs_in)) {
            return vx_binary_op(op, rhs_in, lhs_in);
        }
        return VX_OBJ_NULL;
    }
    const mpz_t *zrhs = vx_obj_int_get_mpz(rhs_in, &rhs_temp, rhs_dig);

    // zlhs and zrhs may be the numbers inside live integer objects, so results go into res and the
    // operands are never written.
    mpz_t res;
    mpz_init_zero(&res);
    switch (op) {
        case VX_BINARY_OP_LESS:
            return vx_obj_new_bool(mpz_cmp(zlhs, zrhs) < 0);
        case VX_BINARY_OP_MORE:
            return vx_obj_new_bool(mpz_cmp(zlhs, zrhs) > 0);
        case VX_BINARY_OP_EQUAL:
            return vx_obj_new_bool(mpz_cmp(zlhs, zrhs) == 0);
        case VX_BINARY_OP_LESS_EQUAL:
            return vx_obj_new_bool(mpz_cmp(zlhs, zrhs) <= 0);
        case VX_BINARY_OP_MORE_EQUAL:
            return vx_obj_new_bool(mpz_cmp(zlhs, zrhs) >= 0);
        case VX_BINARY_OP_NOT_EQUAL:
            return vx_obj_new_bool(mpz_cmp(zlhs, zrhs) != 0);
        case VX_BINARY_OP_ADD:
            mpz_add_inpl(&res, zlhs, zrhs);
            break;
        case VX_BINARY_OP_SUBTRACT:
            mpz_sub_inpl(&res, zlhs, zrhs);
            break;
        case VX_BINARY_OP_MULTIPLY:
            mpz_mul_inpl(&res, zlhs, zrhs);
            break;
        case VX_BINARY_OP_AND:
            mpz_and_inpl(&res, zlhs, zrhs);
            break;
        case VX_BINARY_OP_OR:
            mpz_or_inpl(&res, zlhs, zrhs);
            break;
        case VX_BINARY_OP_XOR:
            mpz_xor_inpl(&res, zlhs, zrhs);
            break;
        case VX_BINARY_OP_TRUE_DIVIDE: {
            if (mpz_is_zero(zrhs)) {
                vx_raise_ZeroDivisionError();
            }
            return vx_obj_new_float(mpz_as_float(zlhs) / mpz_as_float(zrhs));
        }
        case VX_BINARY_OP_FLOOR_DIVIDE:
        case VX_BINARY_OP_MODULO:
        case VX_BINARY_OP_DIVMOD: {
            if (mpz_is_zero(zrhs)) {
                vx_raise_ZeroDivisionError();
            }
            if (op == VX_BINARY_OP_FLOOR_DIVIDE) {
                // A null pointer stands for the half of the division that is not wanted.
                mpz_divmod_inpl(&res, nullptr, zlhs, zrhs);
                break;
            }
            if (op == VX_BINARY_OP_MODULO) {
                mpz_divmod_inpl(nullptr, &res, zlhs, zrhs);
                break;
            }
            mpz_t rem;
            mpz_init_zero(&rem);
            mpz_divmod_inpl(&res, &rem, zlhs, zrhs);
            vx_obj_t tuple[2];
            // Both numbers are consumed here, which is why this case returns directly instead of
            // reaching the shared conversion at the end.
            tuple[0] = vx_obj_int_from_mpz(&res);
            tuple[1] = vx_obj_int_from_mpz(&rem);
            return vx_obj_new_tuple(2, tuple);
        }
        case VX_BINARY_OP_POWER:
            if (mpz_is_neg(zrhs)) {
                // A negative exponent: the power is a float.
                return vx_obj_float_binary_op(op, mpz_as_float(zlhs), rhs_in);
            }
            mpz_pow_inpl(&res, zlhs, zrhs);
            break;
        case VX_BINARY_OP_LSHIFT:
        case VX_BINARY_OP_RSHIFT: {
            // vx_obj_is_int does not cover bools, so True is taken as 1 and False as 0 by hand.
            vx_int_t count = vx_obj_is_int(rhs_in) ? vx_obj_int_get_checked(rhs_in) : (rhs_in == vx_const_true);
            // The sign must be tested before the casts to size_t below, which would turn -1 into
            // an enormous count.
            if (count < 0) {
                vx_raise_ValueError(VX_ERROR_TEXT("negative shift count"));
            }
            if (op == VX_BINARY_OP_LSHIFT) {
                mpz_shl_inpl(&res, zlhs, (size_t)count);
            } else {
                mpz_shr_inpl(&res, zlhs, (size_t)count);
            }
            break;
        }
        default:
            return VX_OBJ_NULL;
    }
    return vx_obj_int_from_mpz(&res);
}

// Unary operators on integers that the runtime's small-integer fast path does
// not answer itself (all of them for big integers).
vx_obj_t vx_obj_int_unary_op(vx_unary_op_t op, vx_obj_t o_in) {
    if (vx_obj_is_small_int(o_in)) {
        vx_int_t v = VX_OBJ_SMALL_INT_VALUE(o_in);
        switch (op) {
            case VX_UNARY_OP_BOOL:
                return vx_obj_new_bool(v != 0);
            case VX_UNARY_OP_HASH:
            case VX_UNARY_OP_POSITIVE:
            case VX_UNARY_OP_INT_MAYBE:
                return o_in;
            case VX_UNARY_OP_NEGATIVE:
                // Negating the lowest small integer can leave the small range, so the result goes
                // through vx_obj_new_int.
                return vx_obj_new_int(-v);
            case VX_UNARY_OP_ABS:
                return v < 0 ? vx_obj_new_int(-v) : o_in;
            case VX_UNARY_OP_INVERT:
                // ~v is -v - 1, so 5 gives -6. It maps a two's complement range onto itself, and
                // no range check is needed.
                return VX_OBJ_NEW_SMALL_INT(~v);
            case VX_UNARY_OP_FLOAT_MAYBE:
                return vx_obj_new_float((vx_float_t)v);
            default:
                return VX_OBJ_NULL;
        }
    }
    // From here the operand is read as a big-integer record without a type check; other objects,
    // bools included, must not be passed in.
    const mpz_t *z = &VX_OBJ_TO_PTR<vx_obj_int_t>(o_in)->mpz;
    mpz_t res;
    mpz_init_zero(&res);
    switch (op) {
        case VX_UNARY_OP_BOOL:
            return vx_obj_new_bool(!mpz_is_zero(z));
        case VX_UNARY_OP_HASH:
            return VX_OBJ_NEW_SMALL_INT(mpz_hash(z));
        case VX_UNARY_OP_POSITIVE:
        case VX_UNARY_OP_INT_MAYBE:
            return o_in;
        case VX_UNARY_OP_FLOAT_MAYBE:
            return vx_obj_new_float(mpz_as_float(z));
        case VX_UNARY_OP_NEGATIVE:
            mpz_neg_inpl(&res, z);
            break;
        case VX_UNARY_OP_INVERT:
            mpz_not_inpl(&res, z);
            break;
        case VX_UNARY_OP_ABS:
            // An immutable value that is already non-negative can be returned as it is, without a
            // copy.
            if (!mpz_is_neg(z)) {
                return o_in;
            }
            mpz_abs_inpl(&res, z);
            break;
        default:
            return VX_OBJ_NULL;
    }
    // Normalising matters even for a negation: if small integers have 63 bits, 2^62 is big but
    // -2^62 is small.
    return vx_obj_int_from_mpz(&res);
}

vx_obj_t vx_obj_int_pow3(vx_obj_t base, vx_obj_t exponent, vx_obj_t modulus) {
    if (!is_int_like(base) || !is_int_like(exponent) || !is_int_like(modulus)) {
        vx_raise_TypeError(VX_ERROR_TEXT("pow() with 3 arguments requires integers"));
    }
    // All three operands may be small at once, so each needs a digit buffer of its own.
    mpz_dig_t bdig[MPZ_NUM_DIG_FOR_INT], edig[MPZ_NUM_DIG_FOR_INT], mdig[MPZ_NUM_DIG_FOR_INT];
    mpz_t btemp, etemp, mtemp;
    const mpz_t *zb = vx_obj_int_get_mpz(base, &btemp, bdig);
    const mpz_t *ze = vx_obj_int_get_mpz(exponent, &etemp, edig);
    const mpz_t *zm = vx_obj_int_get_mpz(modulus, &mtemp, mdig);
    // The modulus is tested first, so pow(2, -1, 0) reports the zero modulus and not the negative
    // exponent.
    if (mpz_is_zero(zm)) {
        vx_raise_ValueError(VX_ERROR_TEXT("pow() 3rd argument cannot be 0"));
    }
    if (mpz_is_neg(ze)) {
        vx_raise_ValueError(VX_ERROR_TEXT("pow() 2nd argument cannot be negative"));
    }
    mpz_t res;
    mpz_init_zero(&res);
    mpz_pow3_inpl(&res, zb, ze, zm);
    return vx_obj_int_from_mpz(&res);
}
