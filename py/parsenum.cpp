// Text to numbers.
#include <cstring>
#include <cmath>

#include "py/argcheck.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/parsenum.h"
#include "py/runtime.h"

// Raises a ValueError, or for a literal in source code a SyntaxError at the
// lexer's current token.
VX_NORETURN static void raise_number_error(vx_lexer_t *lex, vx_rom_error_text_t fmt, int arg) {
    if (lex == nullptr) {
        vx_raise_msg_varg(&vx_type_ValueError, fmt, arg);
    }
    vx_obj_t exc = vx_obj_new_exception_msg_varg(&vx_type_SyntaxError, fmt, arg);
    vx_obj_exception_add_traceback(exc, lex->source_name, lex->tok_line, VX_QSTR_NULL);
    nlr_raise(exc);
}

static bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

static const char *skip_space(const char *s, const char *top) {
    while (s < top && is_space(*s)) {
        s++;
    }
    return s;
}

size_t vx_parse_num_base(const char *str, size_t len, int *base) {
    if (len >= 2 && str[0] == '0') {
        char c = (char)(str[1] | 0x20);
        int prefix_base = c == 'x' ? 16 : c == 'o' ? 8 : c == 'b' ? 2 : 0;
        if (prefix_base != 0 && (*base == 0 || *base == prefix_base)) {
            *base = prefix_base;
            return 2;
        }
    }
    if (*base == 0) {
        *base = (len >= 1 && str[0] == '0') ? 1 : 10;
    }
    return 0;
}

// Value of a digit in bases up to 36, or 36 for anything else.
static unsigned digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return (unsigned)(c - '0');
    }
    c = (char)(c | 0x20);
    if (c >= 'a' && c <= 'z') {
        return (unsigned)(c - 'a' + 10);
    }
    return 36;
}

vx_obj_t vx_parse_num_integer(const char *str, size_t len, int base, vx_lexer_t *lex) {
    if (base != 0) {
        vx_arg_validate_int_range(base, 2, 36, VX_QSTR_base);
    }
    const char *top = str + len;
    const char *s = skip_space(str, top);
    bool neg = false;
    if (s < top && (*s == '+' || *s == '-')) {
        neg = *s++ == '-';
    }
    s += vx_parse_num_base(s, top - s, &base);

    // Accumulate in a machine word while the value stays a small integer.
    const char *digits = s;
    vx_int_t value = 0;
    bool have_digits = false;
    vx_obj_t result = VX_OBJ_NULL;
    for (; s < top; s++) {
        if (*s == '_') {
            continue;
        }
        unsigned dig = digit_value(*s);
        if (dig >= (unsigned)base) {
            break;
        }
        have_digits = true;
        if (value > (VX_SMALL_INT_MAX - (vx_int_t)dig) / base) {
            // Too big for a small integer: the big-number parser takes over.
            s = digits;
            result = vx_obj_new_int_from_str_len(&s, top - digits, neg, base);
            break;
        }
        value = value * base + (vx_int_t)dig;
    }
    s = skip_space(s, top);
    if (!have_digits || s != top) {
        raise_number_error(lex, VX_ERROR_TEXT("invalid syntax for integer with base %d"), base == 1 ? 0 : base);
    }
    if (result != VX_OBJ_NULL) {
        return result;
    }
    return VX_OBJ_NEW_SMALL_INT(neg ? -value : value);
}

vx_float_t vx_decimal_exp(int e, vx_float_t x) {
    if (x == 0 || e == 0) {
        return x;
    }
    static const float pow5[] = {1.0f, 5.0f, 25.0f, 125.0f, 625.0f, 3125.0f, 15625.0f, 78125.0f, 390625.0f,
        1953125.0f, 9765625.0f};
    // Scaling a normal number by 2^e to a normal result only moves its
    // exponent field: done in place, as ldexpf would.
    uint32_t bits;
    memcpy(&bits, &x, sizeof(bits));
    int be = (int)((bits >> 23) & 0xff);
    if (be != 0 && be != 0xff && be + e > 0 && be + e < 0xff) {
        bits = (bits & ~(0xffu << 23)) | ((uint32_t)(be + e) << 23);
        memcpy(&x, &bits, sizeof(bits));
    } else {
        x = ldexpf(x, e);
    }
    if (e < 0 && e >= -10) {
        return x / pow5[-e];
    }
    // 5^1 .. 5^10 are exact, so pow's answer is the table's.
    return x * (e > 0 && e <= 10 ? pow5[e] : powf(5.0f, (float)e));
}

const char *vx_parse_float_internal(const char *str, size_t len, vx_float_t *result) {
    const char *s = str;
    const char *top = str + len;
    uint32_t mantissa = 0;
    int exp10 = 0;
    // Zeros not yet multiplied in, of the integer part and of the fraction.
    int zeros_int = 0;
    int zeros_frac = 0;
    bool in_fraction = false;
    bool have_digits = false;
    for (; s < top; s++) {
        char c = *s;
        if (c == '_') {
            continue;
        }
        if (c == '.' && !in_fraction) {
            in_fraction = true;
            continue;
        }
        if (c < '0' || c > '9') {
            break;
        }
        have_digits = true;
        if (c == '0') {
            (in_fraction ? zeros_frac : zeros_int)++;
            continue;
        }
        // A non-zero digit: first the zeros before it, then the digit itself.
        if (zeros_int == 0 && zeros_frac == 0) {
            // (No zeros pending, the usual case: the digit alone.)
            if (mantissa <= 429496727u) {
                mantissa = mantissa * 10 + (uint32_t)(c - '0');
                exp10 -= in_fraction ? 1 : 0;
            } else if (!in_fraction) {
                exp10++;
            }
            continue;
        }
        int n_int = zeros_int;
        int n_frac = zeros_frac + (in_fraction ? 1 : 0);
        if (!in_fraction) {
            n_int++;
        }
        zeros_int = zeros_frac = 0;
        for (int i = 0; i < n_int + n_frac; i++) {
            bool is_frac = i >= n_int;
            uint32_t dig = (i == n_int + n_frac - 1) ? (uint32_t)(c - '0') : 0;
            if (mantissa <= 429496727u) {
                mantissa = mantissa * 10 + dig;
                if (is_frac) {
                    exp10--;
                }
            } else if (!is_frac) {
                exp10++;
            }
        }
    }
    if (!have_digits) {
        return str;
    }
    // Trailing zeros of the integer part only scale; those of the fraction vanish.
    exp10 += zeros_int;
    if (s < top && (*s | 0x20) == 'e') {
        s++;
        bool exp_neg = false;
        if (s < top && (*s == '+' || *s == '-')) {
            exp_neg = *s++ == '-';
        }
        int exp_val = 0;
        bool have_exp_digits = false;
        for (; s < top; s++) {
            if (*s == '_') {
                continue;
            }
            if (*s < '0' || *s > '9') {
                break;
            }
            have_exp_digits = true;
            if (exp_val < 107374180) {
                exp_val = exp_val * 10 + (*s - '0');
            }
        }
        if (!have_exp_digits) {
            return nullptr;
        }
        exp10 += exp_neg ? -exp_val : exp_val;
    }
    *result = vx_decimal_exp(exp10, (vx_float_t)mantissa);
    return s;
}

// An unsigned real at s: inf, infinity, nan (any case) or digits. Returns the
// position after it (s itself when there is none), or null for a bad exponent.
static const char *parse_real(const char *s, const char *top, vx_float_t *value) {
    static const char *const words[] = {"infinity", "inf", "nan"};
    for (const char *w : words) {
        size_t n = strlen(w);
        if ((size_t)(top - s) >= n) {
            size_t i = 0;
            while (i < n && (s[i] | 0x20) == w[i]) {
                i++;
            }
            if (i == n) {
                *value = w[0] == 'n' ? NAN : INFINITY;
                return s + n;
            }
        }
    }
    return vx_parse_float_internal(s, top - s, value);
}

vx_obj_t vx_parse_num_decimal(const char *str, size_t len, bool allow_imag, bool force_complex, vx_lexer_t *lex) {
    const char *top = str + len;
    const char *s = skip_space(str, top);
    bool neg = false;
    if (s < top && (*s == '+' || *s == '-')) {
        neg = *s++ == '-';
    }
    vx_float_t real = 0;
    vx_float_t imag = 0;
    bool is_imag = false;
    const char *start = s;
    s = parse_real(s, top, &real);
    if (s == nullptr) {
        goto bad;
    }
    if ((allow_imag || force_complex) && s < top && (*s | 0x20) == 'j') {
        // A lone j means 1j.
        imag = s == start ? 1 : real;
        real = 0;
        is_imag = true;
        s++;
        if (neg) {
            imag = -imag;
        }
    } else if (s == start) {
        goto bad;
    } else {
        if (neg) {
            real = -real;
        }
        if (force_complex && s < top && (*s == '+' || *s == '-')) {
            bool neg2 = *s++ == '-';
            const char *start2 = s;
            s = parse_real(s, top, &imag);
            if (s == nullptr || s >= top || (*s | 0x20) != 'j') {
                goto bad;
            }
            if (s == start2) {
                imag = 1;
            }
            s++;
            if (neg2) {
                imag = -imag;
            }
            is_imag = true;
        }
    }
    s = skip_space(s, top);
    if (s != top) {
        goto bad;
    }
    if (is_imag || force_complex) {
        return vx_obj_new_complex(real, imag);
    }
    return vx_obj_new_float(real);

bad:
    raise_number_error(lex, VX_ERROR_TEXT("invalid syntax for number"), 0);
}
