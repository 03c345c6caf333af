// Float to text in formats e, f and g, in single precision.
//
// The digits come from scaling the value by a power of ten and rounding to
// an integer mantissa. Each candidate text is read back with the number
// parser and compared with the value as the object word stores it (two
// lowest mantissa bits cleared); the search stops at the first text that
// reads back exactly, so precision 99 ("shortest round trip", used by str
// and repr) prints the shortest text of at most nine significant digits that
// gives back the same float.
#include <cmath>
#include <cstring>

#include "py/obj.h"
#include "py/parsenum.h"
#include "py/vxprint.h"

#define MAX_SIG_DIGITS (9)

static uint32_t stored_bits(vx_float_t f) {
    uint32_t b;
    memcpy(&b, &f, sizeof(b));
    return b & ~3u;
}

static const uint32_t pow10_u32[10] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000,
};

// Lays out the num_digits digits of mantissa (zero-padded on the left) at s,
// followed by trailing_zeros zero positions, in the given style ('e', 'f' or
// 'g'), and NUL-terminates it; returns the length. In 'f' style the point goes
// after digit dec (never when dec < 0); 'e' and 'g' place it from the decimal
// exponent e, and 'g' keeps fixed notation for -4 <= e < max_exp_zeros. A
// mantissa that rounding carried up to mantissa_cap gains a digit ('f') or
// raises e ('e', 'g').
static size_t vx_format_mantissa(uint32_t mantissa, uint32_t mantissa_cap, char *s, int num_digits,
                                 int max_exp_zeros, int trailing_zeros, int dec, int e, char style, char exp_char) {
    if (mantissa >= mantissa_cap) {
        if (style == 'f') {
            num_digits++;
            if (dec >= 0) {
                dec++;
            }
        } else {
            mantissa /= 10;
            e++;
        }
    }
    char digits[MAX_SIG_DIGITS + 2];
    for (int i = num_digits; i-- > 0;) {
        digits[i] = (char)('0' + mantissa % 10);
        mantissa /= 10;
    }
    int total = num_digits + trailing_zeros;
    auto digit_at = [&](int i) { return i < num_digits ? digits[i] : '0'; };

    char *p = s;
    bool strip = false;
    bool with_exp = false;
    if (style == 'g') {
        strip = true;
        if (e >= -4 && e <= -1) {
            *p++ = '0';
            *p++ = '.';
            for (int i = 0; i < -e - 1; i++) {
                *p++ = '0';
            }
            int last = num_digits;
            while (last > 1 && digits[last - 1] == '0') {
                last--;
            }
            for (int i = 0; i < last; i++) {
                *p++ = digits[i];
            }
        } else if (e > 0 && e < max_exp_zeros) {
            // Zeros fill up to the point when it lies beyond the digits.
            int point = e + 1;
            int n = num_digits > point ? num_digits : point;
            for (int i = 0; i < n; i++) {
                if (i == point) {
                    *p++ = '.';
                }
                *p++ = digit_at(i);
            }
        } else {
            *p++ = digits[0];
            if (num_digits > 1) {
                *p++ = '.';
                for (int i = 1; i < num_digits; i++) {
                    *p++ = digits[i];
                }
            }
            with_exp = e != 0;
        }
    } else if (style == 'e') {
        *p++ = digit_at(0);
        if (total > 1) {
            *p++ = '.';
            for (int i = 1; i < total; i++) {
                *p++ = digit_at(i);
            }
        }
        with_exp = true;
    } else {
        for (int i = 0; i < total; i++) {
            if (i == dec) {
                *p++ = '.';
            }
            *p++ = digit_at(i);
        }
    }
    if (strip && memchr(s, '.', (size_t)(p - s)) != nullptr) {
        while (p[-1] == '0') {
            p--;
        }
        if (p[-1] == '.') {
            p--;
        }
    }
    if (with_exp) {
        *p++ = exp_char;
        int x = e;
        if (x < 0) {
            *p++ = '-';
            x = -x;
        } else {
            *p++ = '+';
        }
        if (x >= 100) {
            *p++ = (char)('0' + x / 100);
        }
        *p++ = (char)('0' + (x / 10) % 10);
        *p++ = (char)('0' + x % 10);
    }
    *p = '\0';
    return (size_t)(p - s);
}

// floor(f * 10^k + 0.5) as an unsigned integer. For seven digits and more the
// scaling stops one or two powers short and the integer is multiplied back,
// so the single-precision product stays within the exactly representable range.
static uint32_t scaled_mantissa(vx_float_t f, int k, int n) {
    int extra = 0;
    if (n >= 7) {
        extra = (n == 7 || k == 2) ? 1 : 2;
    }
    vx_float_t v = floorf(vx_decimal_exp(k - extra, f) + 0.5f);
    if (!(v >= 0)) {
        v = 0;
    } else if (v > 4e9f) {
        v = 4e9f;
    }
    return (uint32_t)v * pow10_u32[extra];
}

// Writes f in format fmt ('e', 'f', 'g', or upper case for E/INF/NAN) with
// precision prec (< 0: none given, 99: shortest round trip) and the sign
// character sign ('+', ' ' or 0 for non-negative values) into buf; returns the
// length written. The text is NUL-terminated.
static int format_float_into(vx_float_t f, char *buf, size_t buf_size, char fmt, int prec, char sign);

// Fixed notation never outgrows the room it is given; the other layouts need
// up to SCRATCH_SIZE bytes, so a smaller buffer gets its text through a
// scratch buffer, cut to fit.
#define SCRATCH_SIZE (48)

int vx_format_float(vx_float_t f, char *buf, size_t buf_size, char fmt, int prec, char sign) {
    if (buf_size >= SCRATCH_SIZE) {
        return format_float_into(f, buf, buf_size, fmt, prec, sign);
    }
    if (buf_size == 0) {
        return 0;
    }
    char scratch[SCRATCH_SIZE];
    size_t len = (size_t)format_float_into(f, scratch, buf_size < 2 ? 2 : buf_size, fmt, prec, sign);
    if (len > buf_size - 1) {
        len = buf_size - 1;
    }
    memcpy(buf, scratch, len);
    buf[len] = '\0';
    return (int)len;
}

static int format_float_into(vx_float_t f, char *buf, size_t buf_size, char fmt, int prec, char sign) {
    char style = (char)(fmt | 0x20);
    bool upper = fmt != style;
    char *s = buf;
    if (std::signbit(f) && !std::isnan(f)) {
        *s++ = '-';
        f = -f;
    } else if (sign) {
        *s++ = sign;
    }
    int room = (int)(buf_size - (size_t)(s - buf));
    if (std::isinf(f) || std::isnan(f)) {
        const char *word = std::isinf(f) ? (upper ? "INF" : "inf") : (upper ? "NAN" : "nan");
        size_t n = room > 3 ? 3 : (size_t)room - 1;
        memcpy(s, word, n);
        s[n] = '\0';
        return (int)(s + n - buf);
    }

    // Precision and the fixed-notation limit of 'g'.
    int P;
    int max_exp_zeros;
    if (prec < 0) {
        P = 6;
        max_exp_zeros = room - 3 < 6 ? room - 3 : 6;
    } else if (prec == 99) {
        P = 9;
        max_exp_zeros = 16;
    } else {
        P = prec;
        max_exp_zeros = room - 3 < P ? room - 3 : P;
    }

    // Decimal exponent: 10^e <= f < 10^(e+1), from the binary exponent.
    int e = 0;
    if (f != 0) {
        uint32_t bits;
        memcpy(&bits, &f, sizeof(bits));
        int bexp = (int)((bits >> 23) & 0xff) - 127;
        e = (int)((vx_float_t)bexp * 0.30103f);
        while (e > -50 && f < vx_decimal_exp(e, 1.0f)) {
            e--;
        }
        while (e < 40 && f >= vx_decimal_exp(e + 1, 1.0f)) {
            e++;
        }
    }

    // Digits D, the layout, and zeros written directly after "0." in 'f'.
    int D;
    int zeros = 0;
    int dec = 1;
    if (style == 'f') {
        if (P >= room - 2) {
            P = room - 3 > 0 ? room - 3 : 0;
        }
        // The text must leave the terminator's place.
        if (e <= 0 || room > P + e + 2) {
            if (e >= 0) {
                D = e + P + 1;
                dec = e + 1;
            } else {
                D = P + 1;
                if (P >= 3 && e < -2) {
                    zeros = (-e < P ? -e : P) - 2;
                    D = P - zeros;
                    dec = -1;
                }
            }
        } else {
            style = 'g';
            D = P + 1;
        }
    } else if (style == 'e') {
        D = P + 1;
    } else {
        style = 'g';
        D = P < 1 ? 1 : P;
    }
    if (D < 1) {
        D = 1;
    }
    int extra_zeros = 0;
    if (D > MAX_SIG_DIGITS) {
        extra_zeros = D - MAX_SIG_DIGITS;
        D = MAX_SIG_DIGITS;
    }
    if (style == 'e') {
        // Only the zeros that fit: point, exponent and terminator need room.
        int fixed = 1 + D + (e <= -100 || e >= 100 ? 5 : 4) + 1;
        if (extra_zeros > room - fixed) {
            extra_zeros = room - fixed > 0 ? room - fixed : 0;
        }
    }

    char *t = s;
    if (zeros > 0) {
        *t++ = '0';
        *t++ = '.';
        for (int i = 0; i < zeros; i++) {
            *t++ = '0';
        }
    }
    char exp_char = upper ? 'E' : 'e';
    vx_float_t target = f;
    uint32_t target_bits = stored_bits(target);

    int n = D < 6 ? D : 6;
    uint32_t best_m = 0;
    for (;;) {
        int k;
        if (style == 'f' && e < 0) {
            k = zeros > 0 ? zeros + n : n - 1;
        } else {
            k = n - e - 1;
        }
        uint32_t cap = pow10_u32[n];
        int tz = D - n + extra_zeros;
        auto try_mantissa = [&](uint32_t m, vx_float_t *back) {
            size_t len = vx_format_mantissa(m, cap, t, n, max_exp_zeros, tz, dec, e, style, exp_char);
            vx_float_t rb = 0;
            if (vx_parse_float_internal(s, (size_t)(t - s) + len, &rb) == nullptr) {
                rb = 0;
            }
            *back = rb;
            return stored_bits(rb) == target_bits;
        };

        uint32_t m = scaled_mantissa(f, k, n);
        vx_float_t back;
        if (try_mantissa(m, &back)) {
            return (int)(t - buf) + (int)strlen(t);
        }
        // Correct by a shrinking step, keeping the closest candidate (ties
        // go to a mantissa ending in 0).
        best_m = m;
        vx_float_t best_err = fabsf(back - target);
        uint32_t r = n < 7 ? 1 : 1u << (3 * n - 18);
        for (;;) {
            if (back < target) {
                m = m + r > cap ? cap : m + r;
            } else {
                m = m < r ? 0 : m - r;
            }
            if (try_mantissa(m, &back)) {
                return (int)(t - buf) + (int)strlen(t);
            }
            vx_float_t err = fabsf(back - target);
            if (err < best_err || (err == best_err && m % 10 == 0)) {
                best_m = m;
                best_err = err;
            }
            if (r == 1) {
                break;
            }
            r >>= 1;
        }
        if (n + 1 > D) {
            break;
        }
        n++;
    }
    // Nothing read back exactly: the closest candidate with the last digit count.
    int tz = D - n + extra_zeros;
    size_t len = vx_format_mantissa(best_m, pow10_u32[n], t, n, max_exp_zeros, tz, dec, e, style, exp_char);
    return (int)(t - buf) + (int)len;
}
