// Arbitrary-precision integer arithmetic on 16-bit digits.
//
// Magnitudes are stored least significant digit first without leading zero
// digits; the sign is a separate bit that is set only for non-zero values.
// Long products and divisions take the digits in pairs as 32-bit limbs,
// with 64-bit intermediates.
#include <cmath>
#include <cstring>

#include "py/mpz.h"
#include "py/runtime.h"

#define DIG_BASE ((mpz_dbl_dig_t)1 << MPZ_DIG_SIZE)

// ---- Digit arrays ---------------------------------------------------------------

// Length of the digits from oidig up to idig once the leading zero digits
// (the ones just below idig) are dropped.
size_t mpn_remove_trailing_zeros(const mpz_dig_t *oidig, const mpz_dig_t *idig) {
    while (idig > oidig && idig[-1] == 0) {
        --idig;
    }
    return (size_t)(idig - oidig);
}

// Compares two magnitudes: -1, 0 or 1.
int mpn_cmp(const mpz_dig_t *idig, size_t ilen, const mpz_dig_t *jdig, size_t jlen) {
    if (ilen != jlen) {
        return ilen < jlen ? -1 : 1;
    }
    for (size_t i = ilen; i-- > 0;) {
        if (idig[i] != jdig[i]) {
            return idig[i] < jdig[i] ? -1 : 1;
        }
    }
    return 0;
}

// Two digits from p as one 32-bit limb, and back.
static inline uint32_t mpn_load2(const mpz_dig_t *p) {
    uint32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}
static inline void mpn_store2(mpz_dig_t *p, uint32_t v) {
    memcpy(p, &v, sizeof(v));
}

// i = j + k for jlen >= klen; i may be j or k. Returns the length of i, which
// has room for jlen + 1 digits. Digits go two at a time as limbs.
size_t mpn_add(mpz_dig_t *idig, const mpz_dig_t *jdig, size_t jlen, const mpz_dig_t *kdig, size_t klen) {
    uint64_t carry = 0;
    size_t i = 0;
    for (; i + 1 < klen; i += 2) {
        carry += (uint64_t)mpn_load2(jdig + i) + mpn_load2(kdig + i);
        mpn_store2(idig + i, (uint32_t)carry);
        carry >>= 32;
    }
    for (; i < klen; i++) {
        carry += (uint64_t)jdig[i] + kdig[i];
        idig[i] = (mpz_dig_t)carry;
        carry >>= MPZ_DIG_SIZE;
    }
    for (; carry != 0 && i < jlen; i++) {
        carry += jdig[i];
        idig[i] = (mpz_dig_t)carry;
        carry >>= MPZ_DIG_SIZE;
    }
    if (idig != jdig) {
        memcpy(idig + i, jdig + i, (jlen - i) * sizeof(mpz_dig_t));
    }
    i = jlen > i ? jlen : i;
    if (carry != 0) {
        idig[i++] = (mpz_dig_t)carry;
    }
    return i;
}

// i = j - k for magnitudes j >= k; i may be j or k. Returns the trimmed length.
size_t mpn_sub(mpz_dig_t *idig, const mpz_dig_t *jdig, size_t jlen, const mpz_dig_t *kdig, size_t klen) {
    int64_t borrow = 0;
    size_t i = 0;
    for (; i + 1 < klen; i += 2) {
        borrow += (int64_t)mpn_load2(jdig + i) - mpn_load2(kdig + i);
        mpn_store2(idig + i, (uint32_t)borrow);
        borrow >>= 32;
    }
    for (; i < klen; i++) {
        borrow += (int64_t)jdig[i] - kdig[i];
        idig[i] = (mpz_dig_t)borrow;
        borrow >>= MPZ_DIG_SIZE;
    }
    for (; borrow != 0 && i < jlen; i++) {
        borrow += jdig[i];
        idig[i] = (mpz_dig_t)borrow;
        borrow >>= MPZ_DIG_SIZE;
    }
    if (idig != jdig && i < jlen) {
        memcpy(idig + i, jdig + i, (jlen - i) * sizeof(mpz_dig_t));
    }
    return mpn_remove_trailing_zeros(idig, idig + jlen);
}

// i = j >> n (magnitude, bits shifted out are lost); i may be j. Returns the
// trimmed length.
size_t mpn_shr(mpz_dig_t *idig, const mpz_dig_t *jdig, size_t jlen, size_t n) {
    size_t ds = n / MPZ_DIG_SIZE;
    unsigned bs = n % MPZ_DIG_SIZE;
    if (ds >= jlen) {
        return 0;
    }
    size_t len = jlen - ds;
    for (size_t i = 0; i < len; i++) {
        mpz_dbl_dig_t d = jdig[i + ds];
        if (i + ds + 1 < jlen) {
            d |= (mpz_dbl_dig_t)jdig[i + ds + 1] << MPZ_DIG_SIZE;
        }
        idig[i] = (mpz_dig_t)(d >> bs);
    }
    return mpn_remove_trailing_zeros(idig, idig + len);
}

// i = j * k (schoolbook), i zeroed beforehand with jlen + klen digits and
// distinct from j and k. One row per digit of k; the background work runs
// after each row so a long product doesn't stall it.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "two digits side by side read as one 32-bit limb");
static_assert(MPZ_DIG_SIZE == 16, "limbs are two digits");

// Limb i (digits 2i and 2i + 1) of a number of len digits.
static inline uint32_t mpn_limb(const mpz_dig_t *dig, size_t i, size_t len) {
    if (2 * i + 1 < len) {
        uint32_t limb;
        memcpy(&limb, dig + 2 * i, sizeof(limb));
        return limb;
    }
    return dig[2 * i];
}

// i = j * k for long operands: the schoolbook product over 32-bit limbs
// (two digits each), a quarter of the digit products; i has jlen + klen
// zeroed digits. The background work runs once per digit of k, as in the
// product by digits.
static void mpn_mul_limbs(mpz_dig_t *idig, const mpz_dig_t *jdig, size_t jlen, const mpz_dig_t *kdig, size_t klen) {
    size_t n = jlen + klen;
    size_t jl = (jlen + 1) / 2;
    size_t kl = (klen + 1) / 2;
    for (size_t r = 0; r < kl; r++) {
        uint64_t kd = mpn_limb(kdig, r, klen);
        if (kd != 0) {
            mpz_dig_t *row = idig + 2 * r;
            uint64_t carry = 0;
            for (size_t i = 0; i < jl; i++) {
                uint32_t acc;
                memcpy(&acc, row + 2 * i, sizeof(acc));
                // (2^32 - 1)^2 + 2 (2^32 - 1) fits 64 bits exactly.
                carry += (uint64_t)mpn_limb(jdig, i, jlen) * kd + acc;
                acc = (uint32_t)carry;
                memcpy(row + 2 * i, &acc, sizeof(acc));
                carry >>= 32;
            }
            // The top limb may stand past the last digit, where the product
            // has only zeros.
            size_t at = 2 * (r + jl);
            if (at + 1 < n) {
                uint32_t top = (uint32_t)carry;
                memcpy(row + 2 * jl, &top, sizeof(top));
            } else if (at < n) {
                row[2 * jl] = (mpz_dig_t)carry;
            }
        }
        background_callback_run_all();
        if (2 * r + 1 < klen) {
            background_callback_run_all();
        }
    }
}

// Products with an operand at least this long (in digits) are taken by
// limbs: a long number times a short one (a step of a series, a digit of a
// conversion) as well as two long ones.
#define MPN_MUL_LIMBS_MIN (6)

// i = j * d for one limb d, i with jlen + klen zeroed digits (klen the
// digits of d): one pass with nothing to add in, the top carry spread over
// the digits left.
static void mpn_mul_by_limb(mpz_dig_t *idig, const mpz_dig_t *jdig, size_t jlen, uint32_t d, size_t klen) {
    uint64_t c = 0;
    size_t pairs = jlen / 2;
    for (size_t i = 0; i < pairs; i++) {
        uint32_t limb;
        memcpy(&limb, jdig + 2 * i, sizeof(limb));
        c += (uint64_t)limb * d;
        uint32_t lo = (uint32_t)c;
        memcpy(idig + 2 * i, &lo, sizeof(lo));
        c >>= 32;
    }
    size_t pos = 2 * pairs;
    if (jlen & 1) {
        c += (uint64_t)jdig[jlen - 1] * d;
    }
    for (size_t n = jlen + klen; pos < n; pos++) {
        idig[pos] = (mpz_dig_t)c;
        c >>= MPZ_DIG_SIZE;
    }
}

static size_t mpn_mul(mpz_dig_t *idig, const mpz_dig_t *jdig, size_t jlen, const mpz_dig_t *kdig, size_t klen) {
    if (jlen >= MPN_MUL_LIMBS_MIN || klen >= MPN_MUL_LIMBS_MIN) {
        // The rows are the shorter operand's limbs.
        if (klen > jlen) {
            const mpz_dig_t *t = jdig;
            jdig = kdig;
            kdig = t;
            size_t tl = jlen;
            jlen = klen;
            klen = tl;
        }
        if (klen <= 2) {
            mpn_mul_by_limb(idig, jdig, jlen, mpn_limb(kdig, 0, klen), klen);
            background_callback_run_all();
        } else {
            mpn_mul_limbs(idig, jdig, jlen, kdig, klen);
        }
        return mpn_remove_trailing_zeros(idig, idig + jlen + klen);
    }
    for (size_t r = 0; r < klen; r++) {
        mpz_dbl_dig_t kd = kdig[r];
        if (kd != 0) {
            mpz_dig_t *row = idig + r;
            mpz_dbl_dig_t carry = 0;
            for (size_t i = 0; i < jlen; i++) {
                // (2^16 - 1)^2 + 2 (2^16 - 1) fits a double digit exactly.
                carry += row[i] + (mpz_dbl_dig_t)jdig[i] * kd;
                row[i] = (mpz_dig_t)carry;
                carry >>= MPZ_DIG_SIZE;
            }
            row[jlen] = (mpz_dig_t)carry;
        }
        background_callback_run_all();
    }
    return mpn_remove_trailing_zeros(idig, idig + jlen + klen);
}

// i = i * mul + add in place (mul, add below 2^16); returns the new length.
// i must have room for one more digit.
static size_t mpn_mul_add_small(mpz_dig_t *idig, size_t ilen, mpz_dbl_dig_t mul, mpz_dbl_dig_t add) {
    mpz_dbl_dig_t carry = add;
    for (size_t i = 0; i < ilen; i++) {
        carry += (mpz_dbl_dig_t)idig[i] * mul;
        idig[i] = (mpz_dig_t)carry;
        carry >>= MPZ_DIG_SIZE;
    }
    if (carry != 0) {
        idig[ilen++] = (mpz_dig_t)carry;
    }
    return ilen;
}

// ---- Division by 32-bit limbs ------------------------------------------------------
//
// Quotients and remainders take the digits two at a time as 32-bit limbs.
// Each step divides a two-limb value by a normalised one-limb divisor (top
// bit set) through its precomputed reciprocal: a product, an addition and
// at most two corrections instead of a 64-by-32-bit division, which neither
// the board's core nor a 32-bit host has as one instruction.

struct mpn_recip_t {
    uint32_t d;  // the divisor, normalised
    uint32_t v;  // floor((2^64 - 1) / d) - 2^32
};

static inline mpn_recip_t mpn_recip(uint32_t d) {
    // (Once per division: the one 64-bit division here.)
    return {d, (uint32_t)((((uint64_t)~d) << 32 | 0xffffffffu) / d)};
}

// (u1 * 2^32 + u0) / r.d for u1 < r.d: the quotient, and the remainder in *rem.
static inline uint32_t mpn_div_2by1(uint32_t u1, uint32_t u0, mpn_recip_t r, uint32_t *rem) {
    uint64_t q = (uint64_t)r.v * u1 + ((uint64_t)u1 << 32 | u0);
    uint32_t q1 = (uint32_t)(q >> 32) + 1;
    uint32_t q0 = (uint32_t)q;
    uint32_t x = u0 - q1 * r.d;
    if (x > q0) {
        q1--;
        x += r.d;
    }
    if (__builtin_expect(x >= r.d, 0)) {
        q1++;
        x -= r.d;
    }
    *rem = x;
    return q1;
}

// Number of limbs of a number of len digits.
static inline size_t mpn_limbs(size_t len) {
    return (len + 1) / 2;
}

// Limb i of the digits, with the shift s (0..31) applied: bits the limb
// below it brings up. Limbs past the number read as zero.
static inline uint32_t mpn_limb_shifted(const mpz_dig_t *dig, size_t i, size_t len, unsigned s) {
    uint32_t hi = 2 * i < len ? mpn_limb(dig, i, len) : 0;
    if (s == 0) {
        return hi;
    }
    uint32_t lo = i > 0 ? mpn_limb(dig, i - 1, len) : 0;
    return hi << s | lo >> (32 - s);
}

// Limb i of a quotient written back as its digits; the top limb of a number
// of odd length has only its low digit (the quotient has no higher bits).
static inline void mpn_set_limb(mpz_dig_t *dig, size_t i, size_t len, uint32_t limb) {
    if (2 * i + 1 < len) {
        memcpy(dig + 2 * i, &limb, sizeof(limb));
    } else {
        dig[2 * i] = (mpz_dig_t)limb;
    }
}

// i = i / d in place for 0 < d < 2^32; returns the remainder (with
// keep_quotient false, i is only read). The number is read shifted left as
// the divisor is normalised, a limb a step from the top (each step reads the
// limb below before the quotient overwrites it); the quotient is the same
// and the remainder is shifted back.
template <bool keep_quotient>
static uint32_t mpn_divrem_limb(mpz_dig_t *idig, size_t ilen, uint32_t d) {
    unsigned s = (unsigned)__builtin_clz(d);
    mpn_recip_t r = mpn_recip(d << s);
    size_t i = mpn_limbs(ilen) - 1;
    uint32_t hi = mpn_limb(idig, i, ilen);
    // (x >> 1) >> (31 - s) is x >> (32 - s), and 0 for s = 0.
    uint32_t rem = (hi >> 1) >> (31 - s);
    uint32_t lo = 0;
    if (i > 0) {
        memcpy(&lo, idig + 2 * i - 2, sizeof(lo));
    }
    uint32_t q = mpn_div_2by1(rem, hi << s | (lo >> 1) >> (31 - s), r, &rem);
    if (keep_quotient) {
        mpn_set_limb(idig, i, ilen, q);
    }
    while (i-- > 0) {
        hi = lo;
        lo = 0;
        if (i > 0) {
            memcpy(&lo, idig + 2 * i - 2, sizeof(lo));
        }
        q = mpn_div_2by1(rem, hi << s | (lo >> 1) >> (31 - s), r, &rem);
        if (keep_quotient) {
            memcpy(idig + 2 * i, &q, sizeof(q));
        }
    }
    return rem >> s;
}

// Long division of magnitudes by limbs (Knuth's algorithm D with 32-bit
// limbs): num has n digits, den m >= 3 digits (two limbs or more) with a
// non-zero top digit, n >= m. Writes the quotient (unless quo is null) as
// 2 * (nl - ml + 1) digits and leaves the remainder in u's first ml limbs
// (nl, ml the limb counts; both possibly with leading zeros). u has room for
// nl + 1 limbs, v for ml.
static void mpn_divmod_limbs(mpz_dig_t *quo, const mpz_dig_t *num, size_t n, const mpz_dig_t *den, size_t m, uint32_t *u,
                             uint32_t *v) {
    size_t nl = mpn_limbs(n);
    size_t ml = mpn_limbs(m);
    // Normalise: shift both so that the divisor's top limb has its high bit set.
    unsigned s = (unsigned)__builtin_clz(mpn_limb(den, ml - 1, m));
    for (size_t i = 0; i < ml; i++) {
        v[i] = mpn_limb_shifted(den, i, m, s);
    }
    for (size_t i = 0; i <= nl; i++) {
        u[i] = mpn_limb_shifted(num, i, n, s);
    }
    uint32_t vtop = v[ml - 1];
    uint32_t vnext = v[ml - 2];
    mpn_recip_t r = mpn_recip(vtop);
    for (size_t j = nl - ml + 1; j-- > 0;) {
        // Estimate the quotient limb from the top two remainder limbs and
        // refine it with the next divisor limb: it is then exact or one too big.
        uint32_t u1 = u[j + ml];
        uint32_t u0 = u[j + ml - 1];
        uint32_t qhat;
        uint64_t rhat;
        if (u1 >= vtop) {
            // (Only u1 == vtop is possible: the estimate would be 2^32 or more.)
            qhat = 0xffffffffu;
            rhat = ((uint64_t)u1 << 32 | u0) - (uint64_t)qhat * vtop;
        } else {
            uint32_t r32;
            qhat = mpn_div_2by1(u1, u0, r, &r32);
            rhat = r32;
        }
        while (rhat >> 32 == 0 && (uint64_t)qhat * vnext > (rhat << 32 | u[j + ml - 2])) {
            qhat--;
            rhat += vtop;
        }
        // Subtract qhat times the divisor from the running remainder.
        uint32_t carry = 0;
        int64_t borrow = 0;
        for (size_t i = 0; i < ml; i++) {
            uint64_t p = (uint64_t)qhat * v[i] + carry;
            carry = (uint32_t)(p >> 32);
            borrow += (int64_t)u[i + j] - (uint32_t)p;
            u[i + j] = (uint32_t)borrow;
            borrow >>= 32;
        }
        borrow += (int64_t)u[j + ml] - carry;
        u[j + ml] = (uint32_t)borrow;
        if (borrow < 0) {
            // One too many: add the divisor back.
            qhat--;
            uint64_t c = 0;
            for (size_t i = 0; i < ml; i++) {
                c += (uint64_t)u[i + j] + v[i];
                u[i + j] = (uint32_t)c;
                c >>= 32;
            }
            u[j + ml] += (uint32_t)c;
        }
        if (quo != nullptr) {
            memcpy(quo + 2 * j, &qhat, sizeof(qhat));
        }
    }
    // Undo the normalisation on the remainder, in place from the bottom.
    for (size_t i = 0; i < ml; i++) {
        u[i] = s == 0 ? u[i] : (u[i] >> s | u[i + 1] << (32 - s));
    }
}

// ---- Storage ----------------------------------------------------------------------

void mpz_init_zero(mpz_t *z) {
    z->neg = 0;
    z->fixed_dig = 0;
    z->alloc = 0;
    z->len = 0;
    z->dig = nullptr;
}

void mpz_init_from_int(mpz_t *z, vx_int_t val) {
    mpz_init_zero(z);
    mpz_set_from_int(z, val);
}

void mpz_init_fixed_from_int(mpz_t *z, mpz_dig_t *dig, size_t dig_alloc, vx_int_t val) {
    z->neg = 0;
    z->fixed_dig = 1;
    z->alloc = dig_alloc;
    z->len = 0;
    z->dig = dig;
    mpz_set_from_int(z, val);
}

void mpz_deinit(mpz_t *z) {
    if (z != nullptr && !z->fixed_dig && z->dig != nullptr) {
        m_del(mpz_dig_t, z->dig, z->alloc);
        z->dig = nullptr;
        z->alloc = 0;
    }
}

// Makes room for max(2, need) digits, reallocating to exactly that many.
static void mpz_need_dig(mpz_t *z, size_t need) {
    if (need < 2) {
        need = 2;
    }
    if (z->dig == nullptr || z->alloc < need) {
        // A fixed temporary is only ever an operand, never a growing result.
        if (z->fixed_dig) {
            vx_raise_msg(&vx_type_RuntimeError, nullptr);
        }
        // Digits are bytes only: unscanned (growth keeps that).
        z->dig = z->dig == nullptr ? static_cast<mpz_dig_t *>(m_malloc_without_collect(need * sizeof(mpz_dig_t)))
                                   : m_renew(mpz_dig_t, z->dig, z->alloc, need);
        z->alloc = need;
    }
}

// A heap copy of src, for an operand that is also the destination.
static void mpz_clone(mpz_t *dest, const mpz_t *src) {
    mpz_init_zero(dest);
    mpz_need_dig(dest, src->len);
    if (src->len) {
        memcpy(dest->dig, src->dig, src->len * sizeof(mpz_dig_t));
    }
    dest->len = src->len;
    dest->neg = src->neg;
}

// Hands the digits of src (a heap number) over to dest, which src replaces.
static void mpz_move(mpz_t *dest, mpz_t *src) {
    if (dest->fixed_dig) {
        mpz_set(dest, src);
        mpz_deinit(src);
        return;
    }
    mpz_deinit(dest);
    *dest = *src;
}

void mpz_set(mpz_t *dest, const mpz_t *src) {
    if (dest == src) {
        return;
    }
    mpz_need_dig(dest, src->len);
    if (src->len) {
        memcpy(dest->dig, src->dig, src->len * sizeof(mpz_dig_t));
    }
    dest->len = src->len;
    dest->neg = src->neg;
}

// Sets the magnitude from a machine value and the sign from neg.
static void mpz_set_mag_ull(mpz_t *z, unsigned long long mag, bool neg) {
    mpz_need_dig(z, MPZ_NUM_DIG_FOR_LL);
    size_t i = 0;
    while (mag != 0) {
        z->dig[i++] = (mpz_dig_t)mag;
        mag >>= MPZ_DIG_SIZE;
    }
    z->len = i;
    z->neg = neg && i != 0;
}

void mpz_set_from_int(mpz_t *z, vx_int_t val) {
    vx_uint_t mag = val < 0 ? -(vx_uint_t)val : (vx_uint_t)val;
    mpz_need_dig(z, MPZ_NUM_DIG_FOR_INT);
    size_t i = 0;
    while (mag != 0) {
        z->dig[i++] = (mpz_dig_t)mag;
        mag >>= MPZ_DIG_SIZE;
    }
    z->len = i;
    z->neg = val < 0;
}

void mpz_set_from_ll(mpz_t *z, long long val, bool is_signed) {
    if (is_signed && val < 0) {
        mpz_set_mag_ull(z, -(unsigned long long)val, true);
    } else {
        mpz_set_mag_ull(z, (unsigned long long)val, false);
    }
}

// The integer part of a finite float, decoded from its exponent and mantissa
// (truncation toward zero).
void mpz_set_from_float(mpz_t *z, float src) {
    uint32_t bits;
    memcpy(&bits, &src, sizeof(bits));
    int exp_field = (int)((bits >> 23) & 0xff);
    bool neg = (bits >> 31) != 0;
    if (exp_field == 0 || exp_field == 0xff) {
        // Zero and subnormals are below 1; infinities and NaN are refused by the callers.
        z->len = 0;
        z->neg = 0;
        return;
    }
    uint32_t mant = (bits & 0x7fffff) | 0x800000;
    int shift = exp_field - 127 - 23;
    if (shift <= 0) {
        mant = shift <= -24 ? 0 : mant >> -shift;
        mpz_set_mag_ull(z, mant, neg);
    } else {
        mpz_set_mag_ull(z, mant, neg);
        mpz_shl_inpl(z, z, (size_t)shift);
    }
}

// Value of a digit character in bases up to 36, or 36 for anything else.
static unsigned digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return (unsigned)(c - '0');
    }
    c |= 0x20;
    if (c >= 'a' && c <= 'z') {
        return (unsigned)(c - 'a' + 10);
    }
    return 36;
}

// Reads digits of the base (2..36) from str, skipping '_', up to the first
// other character; returns the characters consumed. Digits go in by chunks:
// z = z * base^k + chunk with base^k below 2^16, k digits per pass.
size_t mpz_set_from_str(mpz_t *z, const char *str, size_t len, bool neg, unsigned base) {
    unsigned bits_per_char = 1;
    while ((1u << bits_per_char) < base) {
        bits_per_char++;
    }
    mpz_need_dig(z, (len * bits_per_char) / MPZ_DIG_SIZE + 1);
    z->len = 0;
    const char *cur = str;
    const char *top = str + len;
    mpz_dbl_dig_t chunk = 0;
    mpz_dbl_dig_t mult = 1;
    for (; cur < top; cur++) {
        if (*cur == '_') {
            continue;
        }
        unsigned v = digit_value(*cur);
        if (v >= base) {
            break;
        }
        chunk = chunk * base + v;
        mult *= base;
        if (mult * base > MPZ_DIG_MASK) {
            z->len = mpn_mul_add_small(z->dig, z->len, mult, chunk);
            chunk = 0;
            mult = 1;
        }
    }
    if (mult > 1) {
        z->len = mpn_mul_add_small(z->dig, z->len, mult, chunk);
    }
    z->len = mpn_remove_trailing_zeros(z->dig, z->dig + z->len);
    z->neg = neg && z->len != 0;
    return (size_t)(cur - str);
}

// An unsigned magnitude from bytes.
void mpz_set_from_bytes(mpz_t *z, bool big_endian, size_t len, const byte *buf) {
    mpz_need_dig(z, (len + 1) / 2);
    size_t n = (len + 1) / 2;
    for (size_t i = 0; i < n; i++) {
        z->dig[i] = 0;
    }
    for (size_t k = 0; k < len; k++) {
        // k counts bytes from the least significant.
        byte b = big_endian ? buf[len - 1 - k] : buf[k];
        z->dig[k / 2] |= (mpz_dig_t)((mpz_dbl_dig_t)b << (8 * (k % 2)));
    }
    z->len = mpn_remove_trailing_zeros(z->dig, z->dig + n);
    z->neg = 0;
}

size_t mpz_num_bits(const mpz_t *z) {
    if (z->len == 0) {
        return 0;
    }
    size_t bits = (z->len - 1) * MPZ_DIG_SIZE;
    for (mpz_dbl_dig_t top = z->dig[z->len - 1]; top != 0; top >>= 1) {
        bits++;
    }
    return bits;
}

// ---- Arithmetic --------------------------------------------------------------------

int mpz_cmp(const mpz_t *z1, const mpz_t *z2) {
    if (z1->neg != z2->neg) {
        return z1->neg ? -1 : 1;
    }
    int c = mpn_cmp(z1->dig, z1->len, z2->dig, z2->len);
    return z1->neg ? -c : c;
}

void mpz_abs_inpl(mpz_t *dest, const mpz_t *z) {
    mpz_set(dest, z);
    dest->neg = 0;
}

void mpz_neg_inpl(mpz_t *dest, const mpz_t *z) {
    mpz_set(dest, z);
    dest->neg = dest->len != 0 && !dest->neg;
}

// Adds one to the magnitude of z in place.
static void mpz_inc_mag(mpz_t *z) {
    mpz_need_dig(z, z->len + 1);
    static const mpz_dig_t one = 1;
    z->len = mpn_add(z->dig, z->dig, z->len, &one, z->len ? 1 : 0);
    if (z->len == 0) {
        z->dig[0] = 1;
        z->len = 1;
    }
}

// Subtracts one from the (non-zero) magnitude of z in place.
static void mpz_dec_mag(mpz_t *z) {
    static const mpz_dig_t one = 1;
    z->len = mpn_sub(z->dig, z->dig, z->len, &one, 1);
    if (z->len == 0) {
        z->neg = 0;
    }
}

// ~z = -z - 1.
void mpz_not_inpl(mpz_t *dest, const mpz_t *z) {
    mpz_set(dest, z);
    if (dest->neg) {
        mpz_dec_mag(dest);
        dest->neg = 0;
    } else {
        mpz_inc_mag(dest);
        dest->neg = 1;
    }
}

void mpz_shl_inpl(mpz_t *dest, const mpz_t *lhs, size_t n) {
    if (lhs->len == 0 || n == 0) {
        mpz_set(dest, lhs);
        return;
    }
    size_t ds = n / MPZ_DIG_SIZE;
    unsigned bs = n % MPZ_DIG_SIZE;
    size_t ll = lhs->len;
    size_t new_len = ll + ds + 1;
    if (new_len < ll) {
        m_malloc_fail((size_t)-1);
    }
    mpz_need_dig(dest, new_len);
    // Read the source after growing: it may be the destination.
    const mpz_dig_t *src = lhs->dig;
    mpz_dig_t *d = dest->dig;
    // From the top down, so that an in-place shift reads before it writes.
    d[ll + ds] = (mpz_dig_t)((mpz_dbl_dig_t)src[ll - 1] >> (MPZ_DIG_SIZE - bs));
    for (size_t i = ll; i-- > 1;) {
        d[i + ds] = (mpz_dig_t)((mpz_dbl_dig_t)src[i] << bs | (mpz_dbl_dig_t)src[i - 1] >> (MPZ_DIG_SIZE - bs));
    }
    d[ds] = (mpz_dig_t)((mpz_dbl_dig_t)src[0] << bs);
    for (size_t i = 0; i < ds; i++) {
        d[i] = 0;
    }
    dest->len = mpn_remove_trailing_zeros(d, d + new_len);
    dest->neg = lhs->neg;
}

// Shift right; a negative number rounds toward negative infinity, like floor
// division by a power of two.
void mpz_shr_inpl(mpz_t *dest, const mpz_t *lhs, size_t n) {
    bool neg = lhs->neg;
    bool lost = false;
    if (neg) {
        size_t ds = n / MPZ_DIG_SIZE;
        unsigned bs = n % MPZ_DIG_SIZE;
        for (size_t i = 0; i < ds && i < lhs->len && !lost; i++) {
            lost = lhs->dig[i] != 0;
        }
        if (!lost && ds < lhs->len && bs != 0) {
            lost = (lhs->dig[ds] & ((1u << bs) - 1)) != 0;
        }
    }
    mpz_need_dig(dest, lhs->len);
    dest->len = mpn_shr(dest->dig, lhs->dig, lhs->len, n);
    dest->neg = 0;
    if (lost) {
        mpz_inc_mag(dest);
    }
    dest->neg = neg && dest->len != 0;
}

void mpz_add_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    if (mpn_cmp(lhs->dig, lhs->len, rhs->dig, rhs->len) < 0) {
        const mpz_t *t = lhs;
        lhs = rhs;
        rhs = t;
    }
    bool neg = lhs->neg;
    if (lhs->neg == rhs->neg) {
        mpz_need_dig(dest, lhs->len + 1);
        dest->len = mpn_add(dest->dig, lhs->dig, lhs->len, rhs->dig, rhs->len);
    } else {
        mpz_need_dig(dest, lhs->len);
        dest->len = mpn_sub(dest->dig, lhs->dig, lhs->len, rhs->dig, rhs->len);
    }
    dest->neg = neg && dest->len != 0;
}

void mpz_sub_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    bool neg;
    if (mpn_cmp(lhs->dig, lhs->len, rhs->dig, rhs->len) < 0) {
        // |lhs| < |rhs|: the result has the sign of -rhs.
        const mpz_t *t = lhs;
        lhs = rhs;
        rhs = t;
        neg = !lhs->neg;
    } else {
        neg = lhs->neg;
    }
    if (lhs->neg != rhs->neg) {
        mpz_need_dig(dest, lhs->len + 1);
        dest->len = mpn_add(dest->dig, lhs->dig, lhs->len, rhs->dig, rhs->len);
    } else {
        mpz_need_dig(dest, lhs->len);
        dest->len = mpn_sub(dest->dig, lhs->dig, lhs->len, rhs->dig, rhs->len);
    }
    dest->neg = neg && dest->len != 0;
}

void mpz_mul_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    if (lhs->len == 0 || rhs->len == 0) {
        mpz_set_from_int(dest, 0);
        return;
    }
    mpz_t lhs_copy, rhs_copy;
    mpz_init_zero(&lhs_copy);
    mpz_init_zero(&rhs_copy);
    if (lhs == dest) {
        mpz_clone(&lhs_copy, lhs);
        if (rhs == dest) {
            rhs = &lhs_copy;
        }
        lhs = &lhs_copy;
    } else if (rhs == dest) {
        mpz_clone(&rhs_copy, rhs);
        rhs = &rhs_copy;
    }
    size_t n = lhs->len + rhs->len;
    mpz_need_dig(dest, n);
    memset(dest->dig, 0, n * sizeof(mpz_dig_t));
    dest->len = mpn_mul(dest->dig, lhs->dig, lhs->len, rhs->dig, rhs->len);
    dest->neg = lhs->neg != rhs->neg;
    mpz_deinit(&lhs_copy);
    mpz_deinit(&rhs_copy);
}

// Right-to-left binary exponentiation on copies of the operands.
void mpz_pow_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    if (rhs->len == 0) {
        mpz_set_from_int(dest, 1);
        return;
    }
    if (lhs->len == 0) {
        mpz_set_from_int(dest, 0);
        return;
    }
    mpz_t x, n;
    mpz_clone(&x, lhs);
    mpz_clone(&n, rhs);
    mpz_set_from_int(dest, 1);
    while (n.len != 0) {
        if (mpz_is_odd(&n)) {
            mpz_mul_inpl(dest, dest, &x);
        }
        n.len = mpn_shr(n.dig, n.dig, n.len, 1);
        if (n.len != 0) {
            mpz_mul_inpl(&x, &x, &x);
        }
    }
    mpz_deinit(&x);
    mpz_deinit(&n);
}

// Modular exponentiation, reducing after every product.
void mpz_pow3_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs, const mpz_t *m) {
    mpz_t x, n, acc;
    mpz_init_zero(&x);
    mpz_clone(&n, rhs);
    mpz_init_from_int(&acc, 1);
    mpz_divmod_inpl(nullptr, &x, lhs, m);
    // 1 mod m keeps the sign rule (and makes pow(x, 0, 1) zero).
    mpz_divmod_inpl(nullptr, &acc, &acc, m);
    while (n.len != 0) {
        if (mpz_is_odd(&n)) {
            mpz_mul_inpl(&acc, &acc, &x);
            mpz_divmod_inpl(nullptr, &acc, &acc, m);
        }
        n.len = mpn_shr(n.dig, n.dig, n.len, 1);
        if (n.len != 0) {
            mpz_mul_inpl(&x, &x, &x);
            mpz_divmod_inpl(nullptr, &x, &x, m);
        }
    }
    mpz_move(dest, &acc);
    mpz_deinit(&x);
    mpz_deinit(&n);
}

// Floor division and modulo. The magnitudes are divided first (truncating);
// when the signs differ and something remains, the quotient moves one further
// from zero and the remainder becomes |rhs| - |rem| with the sign of rhs.
// Only the results asked for (dest_quo, dest_rem not null) get digits: a
// remainder by a one- or two-digit divisor reads lhs without a copy.
void mpz_divmod_inpl(mpz_t *dest_quo, mpz_t *dest_rem, const mpz_t *lhs, const mpz_t *rhs) {
    mpz_t quo, rem;
    mpz_init_zero(&quo);
    mpz_init_zero(&rem);
    bool rem_nonzero;
    int c = mpn_cmp(lhs->dig, lhs->len, rhs->dig, rhs->len);
    if (c < 0) {
        rem_nonzero = lhs->len != 0;
        if (dest_rem != nullptr) {
            mpz_set(&rem, lhs);
            rem.neg = 0;
        }
    } else if (c == 0) {
        rem_nonzero = false;
        if (dest_quo != nullptr) {
            mpz_set_from_int(&quo, 1);
        }
    } else if (rhs->len <= 2) {
        uint32_t d = rhs->len == 1 ? rhs->dig[0] : (uint32_t)rhs->dig[1] << MPZ_DIG_SIZE | rhs->dig[0];
        uint32_t r;
        if (dest_quo != nullptr) {
            mpz_set(&quo, lhs);
            quo.neg = 0;
            r = mpn_divrem_limb<true>(quo.dig, quo.len, d);
            quo.len = mpn_remove_trailing_zeros(quo.dig, quo.dig + quo.len);
        } else {
            r = mpn_divrem_limb<false>(lhs->dig, lhs->len, d);
        }
        rem_nonzero = r != 0;
        if (dest_rem != nullptr) {
            mpz_set_from_ll(&rem, (long long)r, false);
        }
    } else {
        size_t nl = mpn_limbs(lhs->len);
        size_t ml = mpn_limbs(rhs->len);
        if (dest_quo != nullptr) {
            mpz_need_dig(&quo, 2 * (nl - ml + 1));
        }
        // The working copies of both operands: on the stack when short.
        uint32_t scratch[48];
        size_t words = nl + 1 + ml;
        uint32_t *u = words <= 48 ? scratch : static_cast<uint32_t *>(m_malloc_without_collect(words * sizeof(uint32_t)));
        mpn_divmod_limbs(dest_quo != nullptr ? quo.dig : nullptr, lhs->dig, lhs->len, rhs->dig, rhs->len, u, u + nl + 1);
        if (dest_quo != nullptr) {
            quo.len = mpn_remove_trailing_zeros(quo.dig, quo.dig + 2 * (nl - ml + 1));
        }
        // The remainder's limbs, as digits (two a limb, low first).
        size_t k = ml;
        while (k > 0 && u[k - 1] == 0) {
            k--;
        }
        size_t rlen = k == 0 ? 0 : 2 * k - (u[k - 1] >> MPZ_DIG_SIZE == 0 ? 1 : 0);
        rem_nonzero = rlen != 0;
        if (dest_rem != nullptr) {
            mpz_need_dig(&rem, rlen);
            memcpy(rem.dig, u, rlen * sizeof(mpz_dig_t));
            rem.len = rlen;
        }
        if (u != scratch) {
            m_del(uint32_t, u, words);
        }
    }
    bool signs_differ = lhs->neg != rhs->neg;
    if (signs_differ && rem_nonzero) {
        if (dest_quo != nullptr) {
            mpz_inc_mag(&quo);
        }
        if (dest_rem != nullptr) {
            mpz_need_dig(&rem, rhs->len);
            rem.len = mpn_sub(rem.dig, rhs->dig, rhs->len, rem.dig, rem.len);
        }
    }
    quo.neg = signs_differ && quo.len != 0;
    rem.neg = rhs->neg && rem.len != 0;
    if (dest_quo != nullptr) {
        mpz_move(dest_quo, &quo);
    }
    if (dest_rem != nullptr) {
        mpz_move(dest_rem, &rem);
    }
}

enum mpz_bitwise_op_t { MPZ_AND, MPZ_OR, MPZ_XOR };

// &, | and ^ as on infinite two's-complement values: a negative operand is
// turned into two's complement digit by digit (invert, add one with a running
// carry), and a negative result is turned back the same way. One digit beyond
// the longer operand holds the last carry.
static void mpz_bitwise(mpz_t *dest, const mpz_t *a, const mpz_t *b, mpz_bitwise_op_t op) {
    bool na = a->neg;
    bool nb = b->neg;
    bool nr = op == MPZ_AND ? (na && nb) : op == MPZ_OR ? (na || nb) : (na != nb);
    size_t alen = a->len;
    size_t blen = b->len;
    size_t len = (alen > blen ? alen : blen) + 1;
    mpz_need_dig(dest, len);
    // After growing: either operand may be the destination.
    const mpz_dig_t *ad = a->dig;
    const mpz_dig_t *bd = b->dig;
    mpz_dig_t *rd = dest->dig;
    mpz_dbl_dig_t ma = na ? MPZ_DIG_MASK : 0, ca = na;
    mpz_dbl_dig_t mb = nb ? MPZ_DIG_MASK : 0, cb = nb;
    mpz_dbl_dig_t mr = nr ? MPZ_DIG_MASK : 0, cr = nr;
    for (size_t i = 0; i < len; i++) {
        mpz_dbl_dig_t da = ((i < alen ? ad[i] : 0) ^ ma) + ca;
        ca = da >> MPZ_DIG_SIZE;
        mpz_dbl_dig_t db = ((i < blen ? bd[i] : 0) ^ mb) + cb;
        cb = db >> MPZ_DIG_SIZE;
        da &= MPZ_DIG_MASK;
        db &= MPZ_DIG_MASK;
        mpz_dbl_dig_t r = op == MPZ_AND ? (da & db) : op == MPZ_OR ? (da | db) : (da ^ db);
        r = (r ^ mr) + cr;
        cr = r >> MPZ_DIG_SIZE;
        rd[i] = (mpz_dig_t)r;
    }
    dest->len = mpn_remove_trailing_zeros(rd, rd + len);
    dest->neg = nr && dest->len != 0;
}

void mpz_and_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    mpz_bitwise(dest, lhs, rhs, MPZ_AND);
}

void mpz_or_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    mpz_bitwise(dest, lhs, rhs, MPZ_OR);
}

void mpz_xor_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    mpz_bitwise(dest, lhs, rhs, MPZ_XOR);
}

// ---- Conversions ---------------------------------------------------------------------

// The digits combined from the most significant into one word (so the low 32
// bits of the magnitude remain), negated for a negative number.
vx_int_t mpz_hash(const mpz_t *z) {
    vx_uint_t h = 0;
    for (size_t i = z->len; i-- > 0;) {
        h = (h << MPZ_DIG_SIZE) | z->dig[i];
    }
    if (z->neg) {
        h = -h;
    }
    return (vx_int_t)h;
}

bool mpz_as_uint_checked(const mpz_t *z, vx_uint_t *value) {
    if (z->neg && z->len != 0) {
        return false;
    }
    if (z->len > MPZ_NUM_DIG_FOR_INT) {
        return false;
    }
    vx_uint_t v = 0;
    for (size_t i = z->len; i-- > 0;) {
        v = (v << MPZ_DIG_SIZE) | z->dig[i];
    }
    *value = v;
    return true;
}

bool mpz_as_int_checked(const mpz_t *z, vx_int_t *value) {
    if (z->len > MPZ_NUM_DIG_FOR_INT) {
        return false;
    }
    vx_uint_t mag = 0;
    for (size_t i = z->len; i-- > 0;) {
        mag = (mag << MPZ_DIG_SIZE) | z->dig[i];
    }
    if (z->neg) {
        if (mag > (vx_uint_t)1 << (VX_BITS_PER_WORD - 1)) {
            return false;
        }
        *value = (vx_int_t)(0 - mag);
    } else {
        if (mag > ((vx_uint_t)1 << (VX_BITS_PER_WORD - 1)) - 1) {
            return false;
        }
        *value = (vx_int_t)mag;
    }
    return true;
}

vx_uint_t mpz_as_uint_truncated(const mpz_t *z) {
    vx_uint_t v = 0;
    for (size_t i = z->len < MPZ_NUM_DIG_FOR_INT ? z->len : MPZ_NUM_DIG_FOR_INT; i-- > 0;) {
        v = (v << MPZ_DIG_SIZE) | z->dig[i];
    }
    return z->neg ? -v : v;
}

// Sum of the digits times powers of 2^16 from the most significant, in single
// precision; the sign is applied at the end.
float mpz_as_float(const mpz_t *z) {
    float f = 0;
    for (size_t i = z->len; i-- > 0;) {
        f = f * 65536.0f + (float)z->dig[i];
    }
    return z->neg ? -f : f;
}

// Writes the value into len bytes, least significant first (reversed for
// big-endian), negative values in two's complement, the bytes beyond the value
// filled with its sign. Returns whether the value fit (for a signed result the
// top bit written must also agree with the sign).
bool mpz_as_bytes(const mpz_t *z, bool big_endian, bool as_signed, size_t len, byte *buf) {
    bool neg = z->neg;
    mpz_dbl_dig_t carry = neg;
    mpz_dbl_dig_t fill = neg ? 0xff : 0;
    bool fits = true;
    size_t nbytes = z->len * 2;
    byte last = 0;
    for (size_t k = 0; k < nbytes || k < len; k++) {
        mpz_dbl_dig_t b = k < nbytes ? (z->dig[k / 2] >> (8 * (k % 2))) & 0xff : 0;
        if (neg) {
            b = (b ^ 0xff) + carry;
            carry = b >> 8;
            b &= 0xff;
        }
        if (k < len) {
            buf[big_endian ? len - 1 - k : k] = (byte)b;
            last = (byte)b;
        } else if (b != fill) {
            fits = false;
        }
    }
    if (fits && as_signed && len > 0 && ((last & 0x80) != 0) != neg) {
        fits = false;
    }
    if (len == 0 && z->len != 0) {
        fits = false;
    }
    return fits;
}

// The text of z: repeated division of a copy of the magnitude, each remainder
// giving the next digits from the least significant. The divisor is the
// largest power of the base below 2^32, so one pass yields several digits;
// power-of-two bases read the bits directly. Separators go in every 3 digits
// (base 10) or 4 (other bases); then come the reversed prefix and the sign, and
// the whole text is reversed in place.
size_t mpz_as_str_inpl(const mpz_t *z, unsigned base, const char *prefix, char base_char, char separator,
                       char *str) {
    char *s = str;
    unsigned group = base == 10 ? 3 : 4;
    unsigned in_group = 0;
    auto emit = [&](unsigned v) {
        if (separator && in_group == group) {
            *s++ = separator;
            in_group = 0;
        }
        *s++ = (char)(v < 10 ? '0' + v : base_char + v - 10);
        in_group++;
    };

    if (z->len == 0) {
        emit(0);
    } else if ((base & (base - 1)) == 0) {
        unsigned bits = 0;
        while ((1u << bits) < base) {
            bits++;
        }
        size_t nbits = mpz_num_bits(z);
        for (size_t p = 0; p < nbits; p += bits) {
            size_t di = p / MPZ_DIG_SIZE;
            mpz_dbl_dig_t d = z->dig[di];
            if (di + 1 < z->len) {
                d |= (mpz_dbl_dig_t)z->dig[di + 1] << MPZ_DIG_SIZE;
            }
            emit((unsigned)(d >> (p % MPZ_DIG_SIZE)) & (base - 1));
        }
    } else {
        // The largest power of the base below 2^32: 10^9 for decimal text.
        unsigned per_pass = 1;
        uint32_t divisor = base;
        while ((uint64_t)divisor * base <= 0xffffffffu) {
            divisor *= base;
            per_pass++;
        }
        size_t len = z->len;
        mpz_dig_t *work = static_cast<mpz_dig_t *>(m_malloc_without_collect(len * sizeof(mpz_dig_t)));
        memcpy(work, z->dig, len * sizeof(mpz_dig_t));
        while (len != 0) {
            uint32_t rem = mpn_divrem_limb<true>(work, len, divisor);
            len = mpn_remove_trailing_zeros(work, work + len);
            // The last pass stops at the most significant non-zero digit.
            for (unsigned i = 0; i < per_pass && (len != 0 || rem != 0); i++) {
                if (base == 10) {
                    emit(rem % 10);  // (by a multiply)
                    rem /= 10;
                } else {
                    emit(rem % base);
                    rem /= base;
                }
            }
        }
        m_del(mpz_dig_t, work, z->len);
    }
    if (prefix != nullptr) {
        for (const char *p = prefix + strlen(prefix); p > prefix;) {
            *s++ = *--p;
        }
    }
    if (z->neg) {
        *s++ = '-';
    }
    for (char *a = str, *b = s - 1; a < b; a++, b--) {
        char t = *a;
        *a = *b;
        *b = t;
    }
    *s = '\0';
    return (size_t)(s - str);
}
