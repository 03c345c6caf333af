// Number parsers: integers in any base, floats and complex numbers.
#include <cmath>

#include "py/parsenum.h"
#include "py/argcheck.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/runtime.h"

#if __has_include("py/lexer.h")
#include "py/lexer.h"
#define PARSENUM_HAVE_LEXER (1)
#endif

// Raises the error of a malformed number: a SyntaxError at the lexer's token
// when the number is a literal in source code, else a ValueError.
VX_NORETURN static void raise_exc(vx_lexer_t *lex, vx_rom_error_text_t fmt, int arg) {
    vx_obj_t exc = vx_obj_new_exception_msg_varg(lex != nullptr ? &vx_type_SyntaxError : &vx_type_ValueError, fmt, arg);
#ifdef PARSENUM_HAVE_LEXER
    if (lex != nullptr) {
        vx_obj_exception_add_traceback(exc, lex->source_name, lex->tok_line, VX_QSTR_NULL);
    }
#endif
    nlr_raise(exc);
}

static bool is_space(char c) {
    return unichar_isspace((byte)c);
}

// Value of a digit in bases up to 36, or 36 for any other character.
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

size_t vx_parse_num_base(const char *str, size_t len, int *base) {
    if (len >= 1 && str[0] == '0') {
        char c = len >= 2 ? (char)(str[1] | 0x20) : '\0';
        if (c == 'x' && (*base == 0 || *base == 16)) {
            *base = 16;
            return 2;
        }
        if (c == 'o' && (*base == 0 || *base == 8)) {
            *base = 8;
            return 2;
        }
        if (c == 'b' && (*base == 0 || *base == 2)) {
            *base = 2;
            return 2;
        }
        if (*base == 0) {
            *base = 1;
        }
    }
    if (*base == 0) {
        *base = 10;
    }
    return 0;
}

// Digits accumulate in a machine word while the value stays a small integer;
// past that the digits are read again by the big-number parser.
vx_obj_t vx_parse_num_integer(const char *str, size_t len, int base, vx_lexer_t *lex) {
    const char *top = str + len;
    if (base != 0) {
        vx_arg_validate_int_range(base, 2, 36, VX_QSTR_base);
    }
    while (str < top && is_space(*str)) {
        str++;
    }
    bool neg = false;
    if (str < top && (*str == '+' || *str == '-')) {
        neg = *str == '-';
        str++;
    }
    str += vx_parse_num_base(str, (size_t)(top - str), &base);

    const char *digits = str;
    vx_int_t value = 0;
    bool any = false;
    bool big = false;
    for (; str < top; str++) {
        if (*str == '_') {
            continue;
        }
        vx_int_t dig = (vx_int_t)digit_value(*str);
        if (dig >= base) {
            break;
        }
        any = true;
        if (value > (VX_SMALL_INT_MAX - dig) / base) {
            big = true;
            break;
        }
        value = value * base + dig;
    }
    vx_obj_t result;
    if (big) {
        str = digits;
        result = vx_obj_new_int_from_str_len(&str, (size_t)(top - digits), neg, (unsigned)base);
    } else {
        result = VX_OBJ_NEW_SMALL_INT(neg ? -value : value);
    }
    while (str < top && is_space(*str)) {
        str++;
    }
    if (!any || str != top) {
        raise_exc(lex, VX_ERROR_TEXT("invalid syntax for integer with base %d"), base == 1 ? 0 : base);
    }
    return result;
}

// Correctly rounded single-precision powers of five, 5^-64 .. 5^55.
#define POW5_MIN (-64)
#define POW5_MAX (55)
static const float pow5_table[POW5_MAX - POW5_MIN + 1] = {
    0x1p-149f, 0x1.cp-147f, 0x1.08p-144f, 0x1.4ap-142f, 0x1.9b8p-140f,
    0x1.012p-137f, 0x1.4164p-135f, 0x1.91bcp-133f, 0x1.f62bp-131f, 0x1.39dae8p-128f,
    0x1.8851ap-126f, 0x1.ea6608p-124f, 0x1.327fc6p-121f, 0x1.7f1fb6p-119f, 0x1.dee7a4p-117f,
    0x1.2b50c6p-114f, 0x1.7624f8p-112f, 0x1.d3ae36p-110f, 0x1.244ce2p-107f, 0x1.6d601ap-105f,
    0x1.c8b822p-103f, 0x1.1d7314p-100f, 0x1.64cfdap-98f, 0x1.be03dp-96f, 0x1.16c262p-93f,
    0x1.5c72fcp-91f, 0x1.b38fbap-89f, 0x1.1039d4p-86f, 0x1.54484ap-84f, 0x1.a95a5cp-82f,
    0x1.09d87ap-79f, 0x1.4c4e98p-77f, 0x1.9f623ep-75f, 0x1.039d66p-72f, 0x1.4484cp-70f,
    0x1.95a5fp-68f, 0x1.fb0f6cp-66f, 0x1.3ce9a4p-63f, 0x1.8c240cp-61f, 0x1.ef2d1p-59f,
    0x1.357c2ap-56f, 0x1.82db34p-54f, 0x1.e39202p-52f, 0x1.2e3b4p-49f, 0x1.79ca1p-47f,
    0x1.d83c94p-45f, 0x1.2725dep-42f, 0x1.70ef54p-40f, 0x1.cd2b2ap-38f, 0x1.203afap-35f,
    0x1.6849b8p-33f, 0x1.c25c26p-31f, 0x1.197998p-28f, 0x1.5fd7fep-26f, 0x1.b7cdfep-24f,
    0x1.12e0bep-21f, 0x1.5798eep-19f, 0x1.ad7f2ap-17f, 0x1.0c6f7ap-14f, 0x1.4f8b58p-12f,
    0x1.a36e2ep-10f, 0x1.0624dep-7f, 0x1.47ae14p-5f, 0x1.99999ap-3f, 0x1p+0f,
    0x1.4p+2f, 0x1.9p+4f, 0x1.f4p+6f, 0x1.388p+9f, 0x1.86ap+11f,
    0x1.e848p+13f, 0x1.312dp+16f, 0x1.7d784p+18f, 0x1.dcd65p+20f, 0x1.2a05f2p+23f,
    0x1.74876ep+25f, 0x1.d1a94ap+27f, 0x1.2309cep+30f, 0x1.6bcc42p+32f, 0x1.c6bf52p+34f,
    0x1.1c3794p+37f, 0x1.634578p+39f, 0x1.bc16d6p+41f, 0x1.158e46p+44f, 0x1.5af1d8p+46f,
    0x1.b1ae4ep+48f, 0x1.0f0cfp+51f, 0x1.52d02cp+53f, 0x1.a78438p+55f, 0x1.08b2a2p+58f,
    0x1.4adf4cp+60f, 0x1.9d971ep+62f, 0x1.027e72p+65f, 0x1.431e1p+67f, 0x1.93e594p+69f,
    0x1.f8def8p+71f, 0x1.3b8b5cp+74f, 0x1.8a6e32p+76f, 0x1.ed09bep+78f, 0x1.342618p+81f,
    0x1.812f9cp+83f, 0x1.e17b84p+85f, 0x1.2ced32p+88f, 0x1.78288p+90f, 0x1.d632ap+92f,
    0x1.25dfa4p+95f, 0x1.6f578cp+97f, 0x1.cb2d7p+99f, 0x1.1efc66p+102f, 0x1.66bb8p+104f,
    0x1.c06a5ep+106f, 0x1.18427cp+109f, 0x1.5e531ap+111f, 0x1.b5e7ep+113f, 0x1.11b0ecp+116f,
    0x1.561d28p+118f, 0x1.aba472p+120f, 0x1.0b46c6p+123f, 0x1.4e1878p+125f, 0x1.a19e96p+127f,
};

// x * 10^e: e is added to the binary exponent of x (x * 2^e), then the result
// is divided by 5^-e for -10 <= e < 0 (exact divisors) and otherwise multiplied
// by 5^e. Exponents beyond any float are settled directly; the ones just
// beyond the table go in two steps.
vx_float_t vx_decimal_exp(int e, vx_float_t x) {
    if (x == 0 || e == 0) {
        return x;
    }
    if (e > 2 * POW5_MAX) {
        return copysignf(INFINITY, x);
    }
    if (e < 2 * POW5_MIN) {
        return copysignf(0, x);
    }
    if (e > POW5_MAX) {
        return vx_decimal_exp(e - POW5_MAX, vx_decimal_exp(POW5_MAX, x));
    }
    if (e < POW5_MIN) {
        return vx_decimal_exp(e - POW5_MIN, vx_decimal_exp(POW5_MIN, x));
    }
    vx_float_t y = ldexpf(x, e);
    if (e < 0 && e >= -10) {
        return y / pow5_table[-e - POW5_MIN];
    }
    return y * pow5_table[e - POW5_MIN];
}

// The mantissa accumulates as an unsigned 32-bit integer while one more digit
// cannot overflow it; later integer digits only raise the decimal exponent and
// later fraction digits are dropped. Runs of zeros are held back and applied
// only when a non-zero digit follows, so trailing zeros cost nothing.
const char *vx_parse_float_internal(const char *str, size_t len, vx_float_t *result) {
    const uint32_t mant_max = 429496727;
    const char *p = str;
    const char *top = str + len;
    uint32_t mant = 0;
    long exp10 = 0;
    size_t zeros_int = 0;
    size_t zeros_frac = 0;
    bool in_frac = false;
    bool any_digit = false;

    // Appends n copies of the digit d (integer or fraction part).
    auto push = [&](uint32_t d, size_t n, bool frac) {
        for (; n > 0 && mant <= mant_max; n--) {
            mant = mant * 10 + d;
            if (frac) {
                exp10--;
            }
        }
        if (!frac) {
            exp10 += (long)n;
        }
    };

    for (; p < top; p++) {
        char c = *p;
        if (c == '_') {
            continue;
        }
        if (c == '.') {
            if (in_frac) {
                break;
            }
            in_frac = true;
            continue;
        }
        if (c < '0' || c > '9') {
            break;
        }
        any_digit = true;
        if (c == '0') {
            if (in_frac) {
                zeros_frac++;
            } else {
                zeros_int++;
            }
            continue;
        }
        push(0, zeros_int, false);
        push(0, zeros_frac, true);
        zeros_int = 0;
        zeros_frac = 0;
        push((uint32_t)(c - '0'), 1, in_frac);
    }
    if (!any_digit) {
        return nullptr;
    }
    if (mant != 0) {
        exp10 += (long)zeros_int;
    }

    if (p < top && (*p | 0x20) == 'e') {
        p++;
        bool exp_neg = false;
        if (p < top && (*p == '+' || *p == '-')) {
            exp_neg = *p == '-';
            p++;
        }
        bool exp_digit = false;
        long exp_val = 0;
        for (; p < top; p++) {
            if (*p == '_') {
                continue;
            }
            if (*p < '0' || *p > '9') {
                break;
            }
            exp_digit = true;
            if (exp_val < 107374180) {
                exp_val = exp_val * 10 + (*p - '0');
            }
        }
        if (!exp_digit) {
            return nullptr;
        }
        exp10 += exp_neg ? -exp_val : exp_val;
    }
    if (exp10 > 0x7fffffffL / 2) {
        exp10 = 0x7fffffffL / 2;
    } else if (exp10 < -0x7fffffffL / 2) {
        exp10 = -0x7fffffffL / 2;
    }
    *result = vx_decimal_exp((int)exp10, (vx_float_t)mant);
    return p;
}

// Compares n bytes of p with a lower-case word, ignoring case.
static bool match_word(const char *p, const char *top, const char *word, size_t n) {
    if ((size_t)(top - p) < n) {
        return false;
    }
    for (size_t i = 0; i < n; i++) {
        if ((p[i] | 0x20) != word[i]) {
            return false;
        }
    }
    return true;
}

// One signed real or imaginary part: inf, infinity or nan in any case, or
// digits; then j or J when imaginary numbers are allowed (a j without digits
// means 1). Returns the position after it, or null when it is malformed.
static const char *parse_part(const char *p, const char *top, bool allow_imag, vx_float_t *value, bool *is_imag) {
    bool neg = false;
    if (p < top && (*p == '+' || *p == '-')) {
        neg = *p == '-';
        p++;
    }
    vx_float_t v = 1;
    if (match_word(p, top, "inf", 3)) {
        p += match_word(p, top, "infinity", 8) ? 8 : 3;
        v = INFINITY;
    } else if (match_word(p, top, "nan", 3)) {
        p += 3;
        v = NAN;
    } else if (!(allow_imag && p < top && (*p | 0x20) == 'j')) {
        p = vx_parse_float_internal(p, (size_t)(top - p), &v);
        if (p == nullptr) {
            return nullptr;
        }
    }
    *is_imag = allow_imag && p < top && (*p | 0x20) == 'j';
    if (*is_imag) {
        p++;
    }
    *value = neg ? -v : v;
    return p;
}

vx_obj_t vx_parse_num_decimal(const char *str, size_t len, bool allow_imag, bool force_complex, vx_lexer_t *lex) {
    const char *top = str + len;
    while (str < top && is_space(*str)) {
        str++;
    }
    vx_float_t real = 0;
    vx_float_t imag = 0;
    vx_float_t value;
    bool is_imag;
    const char *p = parse_part(str, top, allow_imag, &value, &is_imag);
    if (p != nullptr) {
        if (is_imag) {
            imag = value;
        } else {
            real = value;
            if (force_complex && p < top && (*p == '+' || *p == '-')) {
                // A second part must be imaginary: 1+2j.
                p = parse_part(p, top, true, &imag, &is_imag);
                if (p != nullptr && !is_imag) {
                    p = nullptr;
                }
            }
        }
    }
    if (p != nullptr) {
        while (p < top && is_space(*p)) {
            p++;
        }
    }
    if (p == nullptr || p != top) {
        raise_exc(lex, VX_ERROR_TEXT("invalid syntax for number"), 0);
    }
    if (is_imag || force_complex) {
        return vx_obj_new_complex(real, imag);
    }
    return vx_obj_new_float(real);
}
