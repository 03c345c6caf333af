// The int type: small integers held in the word. Arbitrary precision joins
// this file's operations through the big-integer record.
#include <cstring>

#include "py/objint.h"
#include "py/runtime.h"
#include "py/vxprint.h"

vx_obj_t vx_obj_new_int(vx_int_t value) {
    if (VX_SMALL_INT_FITS(value)) {
        return VX_OBJ_NEW_SMALL_INT(value);
    }
    return vx_obj_new_int_from_ll(value);
}

vx_obj_t vx_obj_new_int_from_uint(vx_uint_t value) {
    if ((value & ~(vx_uint_t)VX_SMALL_INT_MAX) == 0) {
        return VX_OBJ_NEW_SMALL_INT((vx_int_t)value);
    }
    return vx_obj_new_int_from_ull(value);
}

vx_obj_t vx_obj_new_int_from_ll(long long val) {
    if (val >= VX_SMALL_INT_MIN && val <= VX_SMALL_INT_MAX) {
        return VX_OBJ_NEW_SMALL_INT((vx_int_t)val);
    }
    vx_raise_msg(&vx_type_OverflowError, VX_ERROR_TEXT("small int overflow"));
}

vx_obj_t vx_obj_new_int_from_ull(unsigned long long val) {
    if (val <= (unsigned long long)VX_SMALL_INT_MAX) {
        return VX_OBJ_NEW_SMALL_INT((vx_int_t)val);
    }
    vx_raise_msg(&vx_type_OverflowError, VX_ERROR_TEXT("small int overflow"));
}

// Placeholder until arbitrary precision lands: every caller reaches it only
// for a value beyond the small-integer range, which cannot be held yet.
vx_obj_t vx_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned int base) {
    vx_raise_msg(&vx_type_OverflowError, VX_ERROR_TEXT("small int overflow"));
}

int vx_obj_int_sign(vx_obj_t self_in) {
    vx_int_t v = vx_obj_is_small_int(self_in) ? VX_OBJ_SMALL_INT_VALUE(self_in) : vx_obj_get_int(self_in);
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

vx_int_t vx_obj_int_get_checked(vx_obj_t self_in) {
    return VX_OBJ_SMALL_INT_VALUE(self_in);
}

vx_int_t vx_obj_int_get_truncated(vx_obj_t self_in) {
    return VX_OBJ_SMALL_INT_VALUE(self_in);
}

vx_float_t vx_obj_int_as_float_impl(vx_obj_t self_in) {
    return (vx_float_t)VX_OBJ_SMALL_INT_VALUE(self_in);
}

size_t vx_int_format_size(size_t num_bits, int base, const char *prefix, char comma) {
    size_t num_digits;
    if (base < 2 || base > 16) {
        return 0;
    }
    if (base < 4) {
        num_digits = num_bits;
    } else if (base < 8) {
        num_digits = num_bits / 2;
    } else if (base < 16) {
        num_digits = num_bits / 3;
    } else {
        num_digits = num_bits / 4;
    }
    size_t num_commas = comma ? (base == 10 ? num_digits / 3 : num_digits / 4) : 0;
    size_t prefix_len = prefix ? strlen(prefix) : 0;
    return num_digits + num_commas + prefix_len + 2; // sign and terminator
}

// Text of an integer in base 2..16 into *buf (grown on the heap when too
// small), right-aligned; returns the start and sets *fmt_size to its length.
char *vx_obj_int_formatted(char **buf, size_t *buf_size, size_t *fmt_size, vx_obj_t self_in, int base,
                           const char *prefix, char base_char, char comma) {
    vx_int_t num = vx_obj_get_int(self_in);
    size_t needed_size = vx_int_format_size(sizeof(vx_int_t) * 8, base, prefix, comma) + 1;
    if (needed_size > *buf_size) {
        *buf = m_new(char, needed_size);
        *buf_size = needed_size;
    }
    char *str = *buf;
    char *b = str + needed_size;
    *(--b) = '\0';
    char *last_comma = b;
    bool sign = num < 0;
    vx_uint_t u = sign ? -(vx_uint_t)num : (vx_uint_t)num;
    int group = base == 10 ? 3 : 4;
    if (u == 0) {
        *(--b) = '0';
    } else {
        do {
            int c = (int)(u % (vx_uint_t)base);
            u /= (vx_uint_t)base;
            if (c >= 10) {
                c += base_char - 10;
            } else {
                c += '0';
            }
            *(--b) = (char)c;
            if (comma && u != 0 && b > str && (last_comma - b) == group) {
                *(--b) = comma;
                last_comma = b;
            }
        } while (b > str && u != 0);
    }
    if (prefix) {
        size_t prefix_len = strlen(prefix);
        const char *p = prefix + prefix_len;
        while (p > prefix && b > str) {
            *(--b) = *(--p);
        }
    }
    if (sign && b > str) {
        *(--b) = '-';
    }
    *fmt_size = *buf + needed_size - b - 1;
    return b;
}

vx_int_t vx_small_int_floor_divide(vx_int_t num, vx_int_t denom) {
    if (num >= 0) {
        if (denom < 0) {
            num += -denom - 1;
        }
    } else {
        if (denom >= 0) {
            num += -denom + 1;
        }
    }
    return num / denom;
}

vx_int_t vx_small_int_modulo(vx_int_t dividend, vx_int_t divisor) {
    dividend %= divisor;
    if ((dividend < 0 && divisor > 0) || (dividend > 0 && divisor < 0)) {
        dividend += divisor;
    }
    return dividend;
}

bool vx_small_int_mul_overflow(vx_int_t x, vx_int_t y) {
    long long r = (long long)x * (long long)y;
    return r < VX_SMALL_INT_MIN || r > VX_SMALL_INT_MAX;
}

// Arbitrary precision joins here: until it does, results beyond the small
// range are refused.
vx_obj_t vx_obj_int_to_big(vx_int_t value) {
    return VX_OBJ_NEW_SMALL_INT(value);
}

vx_obj_t vx_obj_int_binary_op(vx_binary_op_t op, vx_obj_t lhs_in, vx_obj_t rhs_in) {
    vx_raise_msg(&vx_type_OverflowError, VX_ERROR_TEXT("small int overflow"));
}

static void int_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    char stack_buf[sizeof(vx_int_t) * 4];
    char *buf = stack_buf;
    size_t buf_size = sizeof(stack_buf);
    size_t fmt_size;
    char *str = vx_obj_int_formatted(&buf, &buf_size, &fmt_size, self_in, 10, nullptr, '\0', '\0');
    print->print_strn(print->data, str, fmt_size);
    if (buf != stack_buf) {
        m_del(char, buf, buf_size);
    }
}

static vx_obj_t int_unary_op(vx_unary_op_t op, vx_obj_t o_in) {
    switch (op) {
        case VX_UNARY_OP_BOOL:
            return vx_obj_new_bool(vx_obj_int_sign(o_in) != 0);
        case VX_UNARY_OP_HASH:
            return o_in;
        default:
            return VX_OBJ_NULL;
    }
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_int, VX_QSTR_int, TYPE_FLAG_JSON,
    vx_slot_print(int_print),
    vx_slot_unary_op(int_unary_op));
