// Integers: small integers held in the word, big integers as heap records
// holding an arbitrary-precision number, and the conversions other code needs.
#pragma once

#include "py/obj.h"
#include "py/mpz.h"

// A big integer. Its value never lies in the small-integer range: every
// integer result is returned as a small integer when it fits.
struct vx_obj_int_t {
    vx_obj_base_t base;
    mpz_t mpz;
};

vx_obj_t vx_obj_new_int(vx_int_t value);
vx_obj_t vx_obj_new_int_from_uint(vx_uint_t value);
vx_obj_t vx_obj_new_int_from_ll(long long val);
vx_obj_t vx_obj_new_int_from_ull(unsigned long long val);
vx_obj_t vx_obj_new_int_from_float(vx_float_t val);
// Digits of the base from *str (at most len bytes, '_' skipped); *str is
// moved past the digits read.
vx_obj_t vx_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned base);
// The integer of z, which is consumed: a small integer when it fits, else a
// new big integer that takes over z's digits.
vx_obj_t vx_obj_int_from_mpz(mpz_t *z);
// The number of an integer word (small, big, or a bool); a small value goes
// into temp, which uses the caller's two-digit buffer.
const mpz_t *vx_obj_int_get_mpz(vx_obj_t o, mpz_t *temp, mpz_dig_t *temp_dig);

int vx_obj_int_sign(vx_obj_t self_in);
vx_int_t vx_obj_int_get_checked(vx_obj_t self_in);
vx_int_t vx_obj_int_get_truncated(vx_obj_t self_in);
vx_float_t vx_obj_int_as_float_impl(vx_obj_t self_in);
size_t vx_int_format_size(size_t num_bits, int base, const char *prefix, char comma);

// Bytes: value into len bytes (two's complement when signed), raising the
// OverflowErrors of to_bytes; and an unsigned value from bytes.
void vx_obj_int_to_bytes(vx_obj_t self_in, bool big_endian, bool as_signed, size_t len, byte *buf);
vx_obj_t vx_obj_int_from_bytes_impl(bool big_endian, size_t len, const byte *buf);
// The OverflowErrors of to_bytes for a machine integer written into nbytes.
void vx_small_int_buffer_overflow_check(vx_int_t val, size_t nbytes, bool is_signed);

// Small-integer arithmetic helpers (floor division and modulo with Python signs).
vx_int_t vx_small_int_floor_divide(vx_int_t num, vx_int_t denom);
vx_int_t vx_small_int_modulo(vx_int_t dividend, vx_int_t divisor);
bool vx_small_int_mul_overflow(vx_int_t x, vx_int_t y);

// Operators on integers where an operand is a big integer (or a small-integer
// result overflowed). Small operands become stack temporaries there, so the
// "conversion to big" of a machine integer is just its small-integer word.
vx_obj_t vx_obj_int_binary_op(vx_binary_op_t op, vx_obj_t lhs_in, vx_obj_t rhs_in);
vx_obj_t vx_obj_int_unary_op(vx_unary_op_t op, vx_obj_t o_in);
vx_obj_t vx_obj_int_to_big(vx_int_t value);
// (base ** exponent) % modulus for integers, the result with the modulus' sign.
vx_obj_t vx_obj_int_pow3(vx_obj_t base, vx_obj_t exponent, vx_obj_t modulus);

// The hash a big integer has, from the low 32 bits of its magnitude and its
// sign; floats equal to big integers hash the same way.
VX_ALWAYS_INLINE vx_obj_t vx_obj_int_hash_from_low_bits(uint32_t low, bool neg) {
    return VX_OBJ_NEW_SMALL_INT((vx_int_t)(neg ? 0u - low : low));
}

// Floats and complex numbers.
vx_obj_t vx_obj_float_binary_op(vx_binary_op_t op, vx_float_t lhs_val, vx_obj_t rhs_in);
void vx_obj_float_divmod(vx_float_t *x, vx_float_t *y);
// The hash of a float as a machine integer: integral values hash like the equal
// integer, infinities and NaN have fixed hashes.
vx_int_t vx_obj_float_hash(vx_float_t val);
vx_obj_t vx_obj_complex_binary_op(vx_binary_op_t op, vx_float_t lhs_real, vx_float_t lhs_imag, vx_obj_t rhs_in);
vx_obj_t vx_obj_new_complex(vx_float_t real, vx_float_t imag);
void vx_obj_complex_get(vx_obj_t self_in, vx_float_t *real, vx_float_t *imag);
