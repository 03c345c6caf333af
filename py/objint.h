// Integers: small integers in the word, and the conversions other code needs.
#pragma once

#include "py/obj.h"

vx_obj_t vx_obj_new_int(vx_int_t value);
vx_obj_t vx_obj_new_int_from_uint(vx_uint_t value);
vx_obj_t vx_obj_new_int_from_ll(long long val);
vx_obj_t vx_obj_new_int_from_ull(unsigned long long val);
// Parses the digits at *str (base 2..36, '_' skipped) into an integer and
// moves *str past them. Big-number parsing of literals and int() lands here.
vx_obj_t vx_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned int base);
int vx_obj_int_sign(vx_obj_t self_in);
vx_int_t vx_obj_int_get_checked(vx_obj_t self_in);
vx_int_t vx_obj_int_get_truncated(vx_obj_t self_in);
vx_float_t vx_obj_int_as_float_impl(vx_obj_t self_in);
size_t vx_int_format_size(size_t num_bits, int base, const char *prefix, char comma);

// Small-integer arithmetic helpers (floor division and modulo with Python signs).
vx_int_t vx_small_int_floor_divide(vx_int_t num, vx_int_t denom);
vx_int_t vx_small_int_modulo(vx_int_t dividend, vx_int_t divisor);
bool vx_small_int_mul_overflow(vx_int_t x, vx_int_t y);

// Operators on integers where an operand is a big integer (or a small-integer
// result overflowed), and the conversion of a machine integer to a big one.
vx_obj_t vx_obj_int_binary_op(vx_binary_op_t op, vx_obj_t lhs_in, vx_obj_t rhs_in);
vx_obj_t vx_obj_int_to_big(vx_int_t value);

// Float and complex operators with the left operand as native numbers.
vx_obj_t vx_obj_float_binary_op(vx_binary_op_t op, vx_float_t lhs_val, vx_obj_t rhs_in);
vx_obj_t vx_obj_complex_binary_op(vx_binary_op_t op, vx_float_t lhs_real, vx_float_t lhs_imag, vx_obj_t rhs_in);
vx_obj_t vx_obj_new_complex(vx_float_t real, vx_float_t imag);

void vx_obj_complex_get(vx_obj_t self_in, vx_float_t *real, vx_float_t *imag);
