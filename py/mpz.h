// Arbitrary-precision integers: sign and magnitude, 16-bit digits.
//
// Every operation writes into a destination that may be one of its operands.
// Digits live on the collected heap (exactly as many as needed, at least two),
// except for temporaries made from machine integers, whose digits are a
// caller-provided buffer that is never grown or freed (fixed_dig).
#pragma once

#include "py/vxconfig.h"
#include "py/misc.h"

typedef uint16_t mpz_dig_t;
typedef uint32_t mpz_dbl_dig_t;
typedef int32_t mpz_dbl_dig_signed_t;

#define MPZ_DIG_SIZE (16)
#define MPZ_DIG_MASK ((mpz_dbl_dig_t)0xffff)
// Digits that hold any machine word, and any 64-bit integer.
#define MPZ_NUM_DIG_FOR_INT (sizeof(vx_int_t) * 8 / MPZ_DIG_SIZE)
#define MPZ_NUM_DIG_FOR_LL (sizeof(long long) * 8 / MPZ_DIG_SIZE)

struct mpz_t {
    size_t neg : 1;
    size_t fixed_dig : 1;
    size_t alloc : (8 * sizeof(size_t) - 2);
    size_t len;
    mpz_dig_t *dig;
};

// ---- Set-up and assignment -------------------------------------------------

void mpz_init_zero(mpz_t *z);
void mpz_init_from_int(mpz_t *z, vx_int_t val);
void mpz_init_fixed_from_int(mpz_t *z, mpz_dig_t *dig, size_t dig_alloc, vx_int_t val);
void mpz_deinit(mpz_t *z);

void mpz_set(mpz_t *dest, const mpz_t *src);
void mpz_set_from_int(mpz_t *z, vx_int_t val);
void mpz_set_from_ll(mpz_t *z, long long val, bool is_signed);
void mpz_set_from_float(mpz_t *z, float src);
size_t mpz_set_from_str(mpz_t *z, const char *str, size_t len, bool neg, unsigned base);
void mpz_set_from_bytes(mpz_t *z, bool big_endian, size_t len, const byte *buf);

VX_ALWAYS_INLINE bool mpz_is_zero(const mpz_t *z) {
    return z->len == 0;
}
VX_ALWAYS_INLINE bool mpz_is_neg(const mpz_t *z) {
    return z->neg != 0;
}
VX_ALWAYS_INLINE bool mpz_is_odd(const mpz_t *z) {
    return z->len > 0 && (z->dig[0] & 1) != 0;
}
// Bits of the magnitude (0 for zero).
size_t mpz_num_bits(const mpz_t *z);
// An upper bound of the magnitude's bits, from the digit count.
VX_ALWAYS_INLINE size_t mpz_max_num_bits(const mpz_t *z) {
    return z->len * MPZ_DIG_SIZE;
}

// ---- Arithmetic --------------------------------------------------------------

int mpz_cmp(const mpz_t *z1, const mpz_t *z2);
void mpz_abs_inpl(mpz_t *dest, const mpz_t *z);
void mpz_neg_inpl(mpz_t *dest, const mpz_t *z);
void mpz_not_inpl(mpz_t *dest, const mpz_t *z);
void mpz_shl_inpl(mpz_t *dest, const mpz_t *lhs, size_t rhs);
void mpz_shr_inpl(mpz_t *dest, const mpz_t *lhs, size_t rhs);
void mpz_add_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_sub_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_mul_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
// rhs must not be negative.
void mpz_pow_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
// (lhs ** rhs) mod m with the sign of m; rhs not negative, m not zero.
void mpz_pow3_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs, const mpz_t *m);
// Floor division: the remainder takes the sign of rhs. Either destination may
// be null; rhs must not be zero.
void mpz_divmod_inpl(mpz_t *dest_quo, mpz_t *dest_rem, const mpz_t *lhs, const mpz_t *rhs);
void mpz_and_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_or_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_xor_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);

// ---- Conversions -------------------------------------------------------------

vx_int_t mpz_hash(const mpz_t *z);
bool mpz_as_int_checked(const mpz_t *z, vx_int_t *value);
bool mpz_as_uint_checked(const mpz_t *z, vx_uint_t *value);
// The low bits of the value in two's complement.
vx_uint_t mpz_as_uint_truncated(const mpz_t *z);
float mpz_as_float(const mpz_t *z);
bool mpz_as_bytes(const mpz_t *z, bool big_endian, bool as_signed, size_t len, byte *buf);
// Text of z into str (which must hold the bound vx_int_format_size gives);
// returns its length. The text is NUL-terminated.
size_t mpz_as_str_inpl(const mpz_t *z, unsigned base, const char *prefix, char base_char, char separator, char *str);

// ---- Helpers on bare digit arrays (least significant digit first) ------------

size_t mpn_remove_trailing_zeros(const mpz_dig_t *oidig, const mpz_dig_t *idig);
int mpn_cmp(const mpz_dig_t *idig, size_t ilen, const mpz_dig_t *jdig, size_t jlen);
size_t mpn_add(mpz_dig_t *idig, const mpz_dig_t *jdig, size_t jlen, const mpz_dig_t *kdig, size_t klen);
size_t mpn_sub(mpz_dig_t *idig, const mpz_dig_t *jdig, size_t jlen, const mpz_dig_t *kdig, size_t klen);
size_t mpn_shr(mpz_dig_t *idig, const mpz_dig_t *jdig, size_t jlen, size_t n);
