// The int type: constructor, methods, printing and the conversions between
// integers and machine numbers, text and bytes. The operators on big integers
// are in objint_mpz.cpp.
#include <cmath>
#include <cstring>

#include "py/objint.h"
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "py/vxprint.h"

// ---- Construction from machine numbers -----------------------------------------

vx_obj_t vx_obj_new_int(vx_int_t value) {
    // Values in the small range live in the object word itself and need no allocation; the rest
    // become heap objects.
    if (VX_SMALL_INT_FITS(value)) {
        return VX_OBJ_NEW_SMALL_INT(value);
    }
    return vx_obj_new_int_from_ll(value);
}

vx_obj_t vx_obj_new_int_from_uint(vx_uint_t value) {
    // An unsigned value fits when it has no bit outside those of VX_SMALL_INT_MAX, so one mask
    // replaces a range check.
    if ((value & ~(vx_uint_t)VX_SMALL_INT_MAX) == 0) {
        return VX_OBJ_NEW_SMALL_INT((vx_int_t)value);
    }
    return vx_obj_new_int_from_ull(value);
}

// A big int of at most 64 bits is one block: the record with its four
// digits after it (fixed digits, never freed or grown on their own; int
// objects are never changed once made).
static vx_obj_t new_int_from_magnitude(unsigned long long mag, bool neg) {
    // 64 bits in 16-bit digits make four, enough for any magnitude passed in.
    const size_t n_dig = 64 / MPZ_DIG_SIZE;
    vx_obj_int_t *o = static_cast<vx_obj_int_t *>(m_malloc(sizeof(vx_obj_int_t) + n_dig * sizeof(mpz_dig_t)));
    o->base.type = &vx_type_int;
    // The digits start right behind the record, inside the same allocation.
    mpz_dig_t *dig = reinterpret_cast<mpz_dig_t *>(o + 1);
    size_t len = 0;
    // Digits are stored least significant first and without leading zeros: 0x123456789 becomes
    // 0x6789, 0x2345, 0x1 with len 3.
    while (mag != 0) {
        dig[len++] = (mpz_dig_t)(mag & ((1u << MPZ_DIG_SIZE) - 1));
        mag >>= MPZ_DIG_SIZE;
    }
    o->mpz.neg = neg;
    // Marks the digits as not separately allocated; they go away with the record.
    o->mpz.fixed_dig = 1;
    o->mpz.alloc = n_dig;
    o->mpz.len = len;
    o->mpz.dig = dig;
    return VX_OBJ_FROM_PTR(o);
}

vx_obj_t vx_obj_new_int_from_ll(long long val) {
    if (val >= VX_SMALL_INT_MIN && val <= VX_SMALL_INT_MAX) {
        return VX_OBJ_NEW_SMALL_INT((vx_int_t)val);
    }
    // Negating in unsigned arithmetic also works for the most negative value, whose magnitude 2^63
    // does not fit in a long long.
    return val < 0 ? new_int_from_magnitude(0 - (unsigned long long)val, true)
                   : new_int_from_magnitude((unsigned long long)val, false);
}

vx_obj_t vx_obj_new_int_from_ull(unsigned long long val) {
    // The limit is cast to unsigned so that the comparison is made in the full 64-bit range.
    if (val <= (unsigned long long)VX_SMALL_INT_MAX) {
        return VX_OBJ_NEW_SMALL_INT((vx_int_t)val);
    }
    return new_int_from_magnitude(val, false);
}

// Truncation toward zero; NaN and infinities can't be converted.
vx_obj_t vx_obj_new_int_from_float(vx_float_t val) {
    // NaN and the infinities raise different exception types, as in Python; both must be ruled out
    // before the cast below.
    if (std::isnan(val)) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("can't convert %s to int"), "NaN");
    }
    if (std::isinf(val)) {
        vx_raise_msg_varg(&vx_type_OverflowError, VX_ERROR_TEXT("can't convert %s to int"), "inf");
    }
    // 2^29 is exact in single precision and lies within the small range, so the cast can't
    // overflow; -3.9 becomes -3. Larger floats have no fraction bits left, so the big-number path
    // has nothing to cut off.
    if (fabsf(val) <= (vx_float_t)(1 << 29)) {
        return VX_OBJ_NEW_SMALL_INT((vx_int_t)val);
    }
    mpz_t z;
    mpz_init_zero(&z);
    mpz_set_from_float(&z, val);
    return vx_obj_int_from_mpz(&z);
}

vx_obj_t vx_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned base) {
    mpz_t z;
    // The parser returns how many characters it used and *str moves on by that much, so the caller
    // can see where the number ended.
    mpz_init_zero(&z);
    *str += mpz_set_from_str(&z, *str, len, neg, base);
    return vx_obj_int_from_mpz(&z);
}

// ---- Conversions to machine numbers ---------------------------------------------

int vx_obj_int_sign(vx_obj_t self_in) {
    // A big integer is reported as 1 or -1 from its sign flag alone. This relies on zero being
    // held as a small integer.
    if (vx_obj_is_type(self_in, &vx_type_int)) {
        return VX_OBJ_TO_PTR<vx_obj_int_t>(self_in)->mpz.neg ? -1 : 1;
    }
    vx_int_t v = vx_obj_is_small_int(self_in) ? VX_OBJ_SMALL_INT_VALUE(self_in) : vx_obj_get_int(self_in);
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

vx_int_t vx_obj_int_get_checked(vx_obj_t self_in) {
    if (vx_obj_is_small_int(self_in)) {
        return VX_OBJ_SMALL_INT_VALUE(self_in);
    }
    if (vx_obj_is_type(self_in, &vx_type_int)) {
        vx_int_t value;
        // A big integer may still fit a machine word, since the small range is narrower; only a
        // value beyond the word raises.
        if (mpz_as_int_checked(&VX_OBJ_TO_PTR<vx_obj_int_t>(self_in)->mpz, &value)) {
            return value;
        }
        vx_raise_msg(&vx_type_OverflowError, VX_ERROR_TEXT("overflow converting long int to machine word"));
    }
    return vx_obj_get_int(self_in);
}

vx_int_t vx_obj_int_get_truncated(vx_obj_t self_in) {
    // Unlike the checked version this never raises for a big integer: the excess high bits are
    // dropped and the rest is reinterpreted as signed. With a 32-bit word, 2^32 + 5 gives 5.
    if (vx_obj_is_type(self_in, &vx_type_int)) {
        return (vx_int_t)mpz_as_uint_truncated(&VX_OBJ_TO_PTR<vx_obj_int_t>(self_in)->mpz);
    }
    return vx_obj_is_small_int(self_in) ? VX_OBJ_SMALL_INT_VALUE(self_in) : vx_obj_get_int(self_in);
}

vx_float_t vx_obj_int_as_float_impl(vx_obj_t self_in) {
    // The argument must be a big or a small integer. Whatever is not a big integer is decoded as a
    // small one without a further test.
    if (vx_obj_is_type(self_in, &vx_type_int)) {
        return mpz_as_float(&VX_OBJ_TO_PTR<vx_obj_int_t>(self_in)->mpz);
    }
    return (vx_float_t)VX_OBJ_SMALL_INT_VALUE(self_in);
}

// ---- Text ----------------------------------------------------------------------

// Room the text of a number of num_bits bits needs: digits = bits divided by
// floor(log2(base)), separators every 3 (base 10) or 4 digits, the prefix, a
// sign and the terminator.
size_t vx_int_format_size(size_t num_bits, int base, const char *prefix, char comma) {
    size_t num_digits;
    // A base outside 2 to 16 yields size 0, with no error raised.
    if (base < 2 || base > 16) {
        return 0;
    }
    if (base < 4) {
        // Each branch divides by the bits that one digit is sure to carry, which overestimates for
        // bases that are not powers of two.
        num_digits = num_bits;
    } else if (base < 8) {
        num_digits = num_bits / 2;
    } else if (base < 16) {
        num_digits = num_bits / 3;
    } else {
        num_digits = num_bits / 4;
    }
    // Dividing by the group size can count one separator more than is printed, as none is put
    // before the first digit.
    size_t num_commas = comma ? (base == 10 ? num_digits / 3 : num_digits / 4) : 0;
    size_t prefix_len = prefix ? strlen(prefix) : 0;
    return num_digits + num_commas + prefix_len + 2;
}

// Text of an integer in base 2..16 into *buf (grown on the heap when too
// small); returns the start of the text inside the buffer and sets *fmt_size
// to its length. Letters come from base_char ('a' or 'A'), a negative value
// gets a leading '-', and comma (if not 0) separates groups of digits.
char *vx_obj_int_formatted(char **buf, size_t *buf_size, size_t *fmt_size, vx_obj_t self_in, int base,
                           const char *prefix, char base_char, char comma) {
    if (vx_obj_is_type(self_in, &vx_type_int)) {
        const mpz_t *z = &VX_OBJ_TO_PTR<vx_obj_int_t>(self_in)->mpz;
        // The extra byte makes up for the division rounding down. For 32 bits in base 8 the
        // estimate is 10 digits, but 11 can occur; with sign and terminator that is 13, exactly 12
        // + 1.
        size_t needed_size = vx_int_format_size(mpz_max_num_bits(z), base, prefix, comma) + 1;
        // A buffer that is too small is replaced but not freed, since it may be on the caller's
        // stack. The caller has to compare pointers afterwards and release a new block, as
        // int_print does.
        if (needed_size > *buf_size) {
            *buf = static_cast<char *>(m_malloc_without_collect(needed_size));
            *buf_size = needed_size;
        }
        *fmt_size = mpz_as_str_inpl(z, (unsigned)base, prefix, base_char, comma, *buf);
        // On this path the text begins at the start of the buffer, while the machine-word path
        // below returns a pointer further in.
        return *buf;
    }

    vx_int_t num = vx_obj_is_small_int(self_in) ? VX_OBJ_SMALL_INT_VALUE(self_in) : vx_obj_get_int(self_in);
    size_t needed_size = vx_int_format_size(sizeof(vx_int_t) * 8, base, prefix, comma) + 1;
    if (needed_size > *buf_size) {
        *buf = static_cast<char *>(m_malloc_without_collect(needed_size));
        *buf_size = needed_size;
    }
    // Built from the right end of the buffer.
    char *str = *buf;
    // Writing begins at needed_size, not at the end of a possibly larger buffer; the length
    // computed at the end uses the same point.
    char *b = str + needed_size;
    *(--b) = '\0';
    char *last_comma = b;
    bool sign = num < 0;
    // Unsigned negation gives the right magnitude even for the most negative word, where signed
    // negation would overflow.
    vx_uint_t u = sign ? -(vx_uint_t)num : (vx_uint_t)num;
    int group = base == 10 ? 3 : 4;
    if (u == 0) {
        *(--b) = '0';
    } else {
        // Division yields the lowest digit first, which is why the text grows leftwards.
        do {
            int c = (int)(u % (vx_uint_t)base);
            u /= (vx_uint_t)base;
            *(--b) = (char)(c >= 10 ? c + base_char - 10 : c + '0');
            // The separator is written only while digits remain, so none leads the number. For
            // 123456 one follows 6, 5, 4 because u is still 123; after 3, 2, 1 u is 0 and the text
            // is 123,456.
            if (comma && u != 0 && b > str && (last_comma - b) == group) {
                *(--b) = comma;
                last_comma = b;
            }
        } while (b > str && u != 0);
    }
    // The prefix is copied backwards so that it ends right before the digits.
    if (prefix) {
        const char *p = prefix + strlen(prefix);
        while (p > prefix && b > str) {
            *(--b) = *(--p);
        }
    }
    // The sign is added last and so stands before the prefix, as in -0x1f.
    if (sign && b > str) {
        *(--b) = '-';
    }
    *fmt_size = (size_t)(*buf + needed_size - b - 1);
    // The text starts at b, not at *buf. With needed_size 13, the number 42 starts at offset 10
    // and its length is 13 - 10 - 1 = 2, without the terminator.
    return b;
}

static void int_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    // Four characters per byte cover any machine word in base 10: a 4-byte word needs 13 of the
    // 16. Only big integers can therefore move the text to the heap.
    char stack_buf[sizeof(vx_int_t) * 4];
    char *buf = stack_buf;
    size_t buf_size = sizeof(stack_buf);
    size_t fmt_size;
    char *str = vx_obj_int_formatted(&buf, &buf_size, &fmt_size, self_in, 10, nullptr, '\0', '\0');
    print->print_strn(print->data, str, fmt_size);
    // A changed pointer means the formatter allocated a block, and buf_size then holds that
    // block's size.
    if (buf != stack_buf) {
        m_del(char, buf, buf_size);
    }
}

// ---- Small-integer helpers --------------------------------------------------------

// Floor division: the dividend is offset before the truncating division so
// that the quotient rounds toward negative infinity.
vx_int_t vx_small_int_floor_divide(vx_int_t num, vx_int_t denom) {
    // Only operands of opposite sign need the offset: 7 by -2 becomes 8 / -2 = -4, and -7 by 2
    // becomes -8 / 2 = -4. An exact quotient is not disturbed: -6 by 2 becomes -7 / 2 = -3. The
    // caller must rule out a zero divisor.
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

// The remainder takes the sign of the divisor.
vx_int_t vx_small_int_modulo(vx_int_t dividend, vx_int_t divisor) {
    dividend %= divisor;
    // The C++ remainder has the sign of the dividend, so a non-zero one of the wrong sign is moved
    // by one divisor: -7 and 3 give -1, then 2. A zero remainder stays zero.
    if ((dividend < 0 && divisor > 0) || (dividend > 0 && divisor < 0)) {
        dividend += divisor;
    }
    return dividend;
}

bool vx_small_int_mul_overflow(vx_int_t x, vx_int_t y) {
    // The product is formed in 64 bits and compared with the small range, so the result is true
    // even when the product would still fit a machine word.
    long long r = (long long)x * (long long)y;
    return r < VX_SMALL_INT_MIN || r > VX_SMALL_INT_MAX;
}

// ---- Bytes --------------------------------------------------------------------------

void vx_small_int_buffer_overflow_check(vx_int_t val, size_t nbytes, bool is_signed) {
    // Tested before the width, so that a negative value is refused for an unsigned target of any
    // size.
    if (!is_signed && val < 0) {
        vx_raise_msg(&vx_type_OverflowError, VX_ERROR_TEXT("can't convert negative int to unsigned"));
    }
    // Returning here also keeps the shifts below narrower than the word.
    if (nbytes >= sizeof(val)) {
        // A machine word always fits; an unsigned one only if it is not negative.
        return;
    }
    bool fits;
    if (is_signed) {
        // For one byte edge is 128, so -128 to 127 fit.
        vx_int_t edge = (vx_int_t)1 << (nbytes * 8 - 1);
        fits = nbytes > 0 && val >= -edge && val < edge;
    } else {
        // Any bit left above the target width means overflow: 255 fits one byte, but 256 >> 8 is
        // 1.
        fits = ((vx_uint_t)val >> (nbytes * 8)) == 0;
    }
    if (!fits) {
        vx_raise_msg_varg(&vx_type_OverflowError, VX_ERROR_TEXT("value would overflow a %d byte buffer"), (int)nbytes);
    }
}

void vx_obj_int_to_bytes(vx_obj_t self_in, bool big_endian, bool as_signed, size_t len, byte *buf) {
    // Stack room for the digits of a small integer, which lets big and small values share one
    // path. z may point to temp and is valid only within this call.
    mpz_dig_t dig[MPZ_NUM_DIG_FOR_INT];
    mpz_t temp;
    const mpz_t *z = vx_obj_int_get_mpz(self_in, &temp, dig);
    if (!as_signed && z->neg) {
        vx_raise_msg(&vx_type_OverflowError, VX_ERROR_TEXT("can't convert negative int to unsigned"));
    }
    // The conversion reports a value too wide for len bytes by returning false, which becomes the
    // exception here.
    if (!mpz_as_bytes(z, big_endian, as_signed, len, buf)) {
        vx_raise_msg_varg(&vx_type_OverflowError, VX_ERROR_TEXT("value would overflow a %d byte buffer"), (int)len);
    }
}

// Bytes are accumulated into a machine word while the value is small enough
// for the next byte to be shifted in; a longer value takes the big-number path.
vx_obj_t vx_obj_int_from_bytes_impl(bool big_endian, size_t len, const byte *buf) {
    vx_uint_t value = 0;
    size_t i = 0;
    // With value at most 0x3fffff, one more byte gives at most 0x3fffffff, so the word can't
    // overflow. The limit concerns the value, not the length: any number of leading zero bytes
    // passes, while ff ff ff ff stops after three bytes.
    for (; i < len && value <= 0x3fffff; i++) {
        // Bytes are taken most significant first in both orders, which for little-endian means
        // from the end of the buffer.
        value = (value << 8) | buf[big_endian ? i : len - 1 - i];
    }
    // All bytes were consumed, so the word is complete; empty input gives 0 this way.
    if (i == len) {
        return vx_obj_new_int_from_uint(value);
    }
    mpz_t z;
    mpz_init_zero(&z);
    // Starts again from the whole buffer; the partial word is discarded.
    mpz_set_from_bytes(&z, big_endian, len, buf);
    return vx_obj_int_from_mpz(&z);
}

// "little" selects little-endian; any other text means big-endian.
static bool byteorder_is_little(vx_obj_t order) {
    if (!vx_obj_is_str(order)) {
        return false;
    }
    size_t len;
    const char *s = vx_obj_str_get_data(order, &len);
    // The length is compared first, so memcmp never reads past a shorter string.
    return len == 6 && memcmp(s, "little", 6) == 0;
}

// int.to_bytes(length=1, byteorder="big", *, signed=False)
static vx_obj_t int_to_bytes(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    // These indexes must follow the order of allowed_args, because the parsed values are stored by
    // position.
    enum { ARG_length, ARG_byteorder, ARG_signed };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_length, VX_ARG_INT, {.u_int = 1}},
        {VX_QSTR_byteorder, VX_ARG_OBJ, {.u_rom_obj = VX_ROM_QSTR(VX_QSTR_big)}},
        {VX_QSTR_signed, VX_ARG_KW_ONLY | VX_ARG_BOOL, {.u_bool = false}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    // The first positional argument is the integer itself and is left out of the parsing.
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_int_t len = args[ARG_length].u_int;
    // Must be checked before the casts to size_t, which would turn a negative length into a huge
    // one.
    if (len < 0) {
        vx_raise_msg(&vx_type_ValueError, nullptr);
    }
    bool little = byteorder_is_little(args[ARG_byteorder].u_obj);
    vstr_t vstr;
    vstr_init_len(&vstr, (size_t)len);
    vx_obj_int_to_bytes(pos_args[0], !little, args[ARG_signed].u_bool, (size_t)len,
        reinterpret_cast<byte *>(vstr.buf));
    // The result is made before the working buffer is cleared, since it is built from those bytes.
    vx_obj_t result = vx_obj_new_bytes(reinterpret_cast<const byte *>(vstr.buf), vstr.len);
    vstr_clear(&vstr);
    return result;
}
// The minimum of 1 counts the integer the method is called on.
static VX_DEFINE_CONST_FUN_OBJ_KW(int_to_bytes_obj, 1, int_to_bytes);

// int.from_bytes(bytes, byteorder="big", *, signed=False): the result is unsigned.
static vx_obj_t int_from_bytes(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_bytes, ARG_byteorder, ARG_signed };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_bytes, VX_ARG_REQUIRED | VX_ARG_OBJ, {.u_obj = VX_OBJ_NULL}},
        {VX_QSTR_byteorder, VX_ARG_OBJ, {.u_rom_obj = VX_ROM_QSTR(VX_QSTR_big)}},
        {VX_QSTR_signed, VX_ARG_KW_ONLY | VX_ARG_BOOL, {.u_bool = false}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // Only the unsigned reading exists, so signed=True is refused instead of giving a wrong
    // number.
    if (args[ARG_signed].u_bool) {
        vx_raise_NotImplementedError_varg(VX_ERROR_TEXT("%q=%q"), (qstr)VX_QSTR_signed, (qstr)VX_QSTR_True);
    }
    vx_obj_t order = args[ARG_byteorder].u_obj;
    bool little = byteorder_is_little(order);
    // Stricter than to_bytes: what is not "little" must be exactly "big", and other strings or
    // objects raise an error.
    if (!little) {
        size_t len;
        const char *s = vx_obj_is_str(order) ? vx_obj_str_get_data(order, &len) : nullptr;
        // The null test has to come first, because len is set only when order is a string.
        if (s == nullptr || len != 3 || memcmp(s, "big", 3) != 0) {
            vx_arg_error_invalid(VX_QSTR_byteorder);
        }
    }
    vx_buffer_info_t bufinfo;
    // Strings and bytes give their data directly; other objects have to offer a readable buffer,
    // or the call raises.
    if (vx_obj_is_str_or_bytes(args[ARG_bytes].u_obj)) {
        bufinfo.buf = const_cast<char *>(vx_obj_str_get_data(args[ARG_bytes].u_obj, &bufinfo.len));
    } else {
        vx_get_buffer_raise(args[ARG_bytes].u_obj, &bufinfo, VX_BUFFER_READ);
    }
    return vx_obj_int_from_bytes_impl(!little, bufinfo.len, static_cast<const byte *>(bufinfo.buf));
}
// The minimum of 2 counts the class and the bytes argument.
static VX_DEFINE_CONST_FUN_OBJ_KW(int_from_bytes_fun_obj, 2, int_from_bytes);
// The class method wrapper makes the class the first argument, which the parsing above skips.
static const vx_obj_static_class_method_t int_from_bytes_obj = {
    {&vx_type_classmethod}, VX_ROM_PTR(&int_from_bytes_fun_obj)};

// Bits of the magnitude; 0 for 0.
static vx_obj_t int_bit_length(vx_obj_t self_in) {
    if (vx_obj_is_type(self_in, &vx_type_int)) {
        return VX_OBJ_NEW_SMALL_INT((vx_int_t)mpz_num_bits(&VX_OBJ_TO_PTR<vx_obj_int_t>(self_in)->mpz));
    }
    vx_int_t v = vx_obj_get_int(self_in);
    // The magnitude is taken unsigned so that the shifts bring in zeros and the loop ends: 5 gives
    // 3 bits and -8 gives 4.
    vx_uint_t mag = v < 0 ? -(vx_uint_t)v : (vx_uint_t)v;
    vx_int_t bits = 0;
    for (; mag != 0; mag >>= 1) {
        bits++;
    }
    return VX_OBJ_NEW_SMALL_INT(bits);
}
static VX_DEFINE_CONST_FUN_OBJ_1(int_bit_length_obj, int_bit_length);

// ---- The type ----------------------------------------------------------------------

// The text of a str, bytes or readable buffer object; false for anything else.
static bool get_text(vx_obj_t o, const char **data, size_t *len) {
    // Failure is only reported, with the outputs left unset, so that the constructor can choose
    // its own error.
    if (vx_obj_is_str_or_bytes(o)) {
        *data = vx_obj_str_get_data(o, len);
        return true;
    }
    vx_buffer_info_t bufinfo;
    if (vx_get_buffer(o, &bufinfo, VX_BUFFER_READ)) {
        *data = static_cast<const char *>(bufinfo.buf);
        *len = bufinfo.len;
        return true;
    }
    return false;
}

// int(), int(x), int(text, base).
static vx_obj_t int_make_new(const vx_obj_type_t *type_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(0, 2, false));
    if (n_args == 0) {
        return VX_OBJ_NEW_SMALL_INT(0);
    }
    vx_obj_t x = args[0];
    const char *data;
    size_t len;
    if (n_args == 2) {
        vx_int_t base = vx_obj_get_int(args[1]);
        // When x is not text, the raising form of the same buffer request supplies the exception.
        if (!get_text(x, &data, &len)) {
            vx_buffer_info_t bufinfo;
            vx_get_buffer_raise(x, &bufinfo, VX_BUFFER_READ);
            data = static_cast<const char *>(bufinfo.buf);
            len = bufinfo.len;
        }
        return vx_parse_num_integer(data, len, (int)base, nullptr);
    }
    // An integer is returned as the same object, since integers are never changed once made.
    if (vx_obj_is_int(x)) {
        return x;
    }
    // The two bool constants are mapped to 0 and 1 here, ahead of the generic conversion.
    if (x == vx_const_false || x == vx_const_true) {
        return VX_OBJ_NEW_SMALL_INT(x == vx_const_true);
    }
    if (!vx_obj_is_float(x)) {
        // Gives the object's own type the first chance to supply an integer. Null means it has
        // none, and the object is then tried as base 10 text.
        vx_obj_t as_int = vx_unary_op(VX_UNARY_OP_INT_MAYBE, x);
        if (as_int != VX_OBJ_NULL) {
            return as_int;
        }
        if (get_text(x, &data, &len)) {
            return vx_parse_num_integer(data, len, 10, nullptr);
        }
        vx_raise_TypeError_int_conversion(x);
    }
    // Only floats get this far; they are truncated, and NaN or an infinity raises.
    return vx_obj_new_int_from_float(vx_obj_float_get(x));
}

// from_bytes refers to the class method wrapper, the other two to plain functions that receive the
// integer itself.
static const vx_rom_map_elem_t int_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_bit_length), VX_ROM_PTR(&int_bit_length_obj)},
    {VX_ROM_QSTR(VX_QSTR_from_bytes), VX_ROM_PTR(&int_from_bytes_obj)},
    {VX_ROM_QSTR(VX_QSTR_to_bytes), VX_ROM_PTR(&int_to_bytes_obj)},
};
static VX_DEFINE_CONST_DICT(int_locals_dict, int_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(vx_type_int, VX_QSTR_int, TYPE_FLAG_JSON,
    vx_slot_make_new(int_make_new),
    vx_slot_print(int_print),
    vx_slot_unary_op(vx_obj_int_unary_op),
    vx_slot_binary_op(vx_obj_int_binary_op),
    vx_slot_locals_dict(&int_locals_dict));
