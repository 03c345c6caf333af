// Formatted printing: padding, integers, floats and the printf-like formatter.
#include <cstring>

#include "py/vxprint.h"
#include "py/objint.h"
#include "py/runtime.h"

// Turns values into text and passes it piece by piece to a vx_print_t sink, keeping no state
// between calls. The formatter vx_vprintf walks the format string, sends literal runs straight to
// the sink and gives each conversion to a helper that settles digits, sign and precision. Those
// helpers end in vx_print_strn, which adds the padding on either side. The compressed-format entry
// points expand the format on the stack and then take the same path, while vx_print_vx_int serves
// integer objects and is not reached from a format string. Returned counts are the bytes handed to
// the sink, padding included.
static const char pad_spaces[] = "                ";
// Sixteen plain zeros come first, and the tail holds the zero patterns for '_' groups of four
// digits and ',' groups of three. The offsets 16 and 20 in vx_print_strn are the positions of the
// two separators, so this text and those numbers must change together.
static const char pad_common[] = "0000000000000000_000,00";
// The chunk size for plain padding: both strings above start with this many identical characters,
// and a larger value would run into the '_' of pad_common.
#define PAD_SIZE (16)

int vx_print_str(const vx_print_t *print, const char *str) {
    size_t len = strlen(str);
    if (len) {
        print->print_strn(print->data, str, len);
    }
    return (int)len;
}

// Sends n padding characters taken from src in chunks of at most chunk.
static void send_pad(const vx_print_t *print, const char *src, int chunk, int n) {
    // Each chunk starts again at src, so a pattern exactly one chunk long repeats without a break.
    // With n 20 and chunk 16 this sends 16 characters, then 4; zero or a negative n sends nothing.
    while (n > 0) {
        int k = n < chunk ? n : chunk;
        print->print_strn(print->data, src, (size_t)k);
        n -= k;
    }
}

int vx_print_strn(const vx_print_t *print, const char *str, size_t len, unsigned flags, char fill, int width) {
    int left_pad = 0;
    int right_pad = 0;
    // Text longer than width makes this negative: nothing is padded and the text is never cut.
    int pad = width - (int)len;
    const char *pad_chars = pad_spaces;
    int pad_size = PAD_SIZE;

    if (pad > 0) {
        char sep = VX_FMT_GET_SEP(flags);
        if (fill == 0 || fill == ' ') {
            pad_chars = pad_spaces;
        } else if (fill == '0' && sep == 0) {
            pad_chars = pad_common;
        } else if (fill == '0') {
            // Grouped zeros that continue the digit grouping; the padding never
            // starts with a separator.
            int period = sep == ',' ? 4 : 5;
            int sep_at = sep == ',' ? 20 : 16;
            // A width that is a multiple of the period would put a separator first, so one more
            // zero is added and the result is one wider than asked. "1,234" in width 8 gets 4
            // padding characters, not 3, and becomes "0,001,234".
            if (width % period == 0) {
                pad++;
            }
            int k = width % period;
            if (k == 0) {
                k = (width + 1) % period;
            }
            // Starts the slice k characters before the separator, so that the groups line up with
            // those of the text. For ',' and width 7, k is 3 and the slice is "000,"; "1,234"
            // needs two characters of it and becomes "001,234".
            pad_chars = pad_common + sep_at - k;
            pad_size = period;
        } else {
            // Points at the parameter itself, which lives until the return; it is a single
            // character, hence the chunk of 1.
            pad_chars = &fill;
            pad_size = 1;
        }
        if (flags & VX_FMT_CENTER) {
            // An odd remainder goes to the right: 5 becomes 2 on the left and 3 on the right.
            left_pad = pad / 2;
            right_pad = pad - left_pad;
        } else if (flags & VX_FMT_LEFT) {
            right_pad = pad;
        } else {
            left_pad = pad;
        }
    }

    send_pad(print, pad_chars, pad_size, left_pad);
    if (len) {
        print->print_strn(print->data, str, len);
    }
    send_pad(print, pad_chars, pad_size, right_pad);
    return (int)len + left_pad + right_pad;
}

// Digits of a machine integer, built from the right in buf; returns the length.
static int format_uint(char *buf_end, vx_uint_t x, unsigned base, int base_char, char **start) {
    // Writes downwards from buf_end and adds no terminating 0, so callers must use the returned
    // length. The caller's buffer must have room for all the digits in the given base.
    char *b = buf_end;
    if (x == 0) {
        *--b = '0';
    } else {
        while (x != 0) {
            unsigned c = (unsigned)(x % base);
            x /= base;
            if (c >= 10) {
                // Makes up for the '0' added below, so that 10 maps to base_char: with 'a' (97),
                // 10 becomes 49, and 49 + 48 is 97 again.
                c += (unsigned)base_char - 10 - '0';
            }
            *--b = (char)(c + '0');
        }
    }
    *start = b;
    return (int)(buf_end - b);
}

// Prints a machine integer for the formatter (%d %u %x %p).
static int vx_print_int(const vx_print_t *print, vx_uint_t x, bool sgn, unsigned base, int base_char, unsigned flags,
                        char fill, int width) {
    char sign = 0;
    if (sgn) {
        if ((vx_int_t)x < 0) {
            sign = '-';
            // Negating the unsigned value also works for the most negative integer, whose
            // magnitude 0x80000000 does not fit the signed type.
            x = -x;
        } else if (flags & VX_FMT_PLUS) {
            sign = '+';
        } else if (flags & VX_FMT_SPACE) {
            sign = ' ';
        }
    }
    // Enough for the bases used here: at most 10 decimal digits and a sign, or 8 hexadecimal
    // digits. Base 2 would need 32.
    char buf[16];
    char *str;
    int len = format_uint(buf + sizeof(buf), x, base, base_char, &str);
    int chrs = 0;
    if (sign) {
        // With zero padding the sign must come before the zeros, so it is sent at once and takes
        // one column: -42 in width 5 gives "-" and "0042". Otherwise it joins the digits and
        // spaces go in front of both.
        if (flags & VX_FMT_ZERO_SIGN) {
            print->print_strn(print->data, &sign, 1);
            chrs = 1;
            width--;
        } else {
            *--str = sign;
            len++;
        }
    }
    return chrs + vx_print_strn(print, str, (size_t)len, flags, fill, width);
}

int vx_print_vx_int(const vx_print_t *print, vx_obj_t x, unsigned base, int base_char, unsigned flags, char fill,
                    int width, int prec) {
    if (!vx_obj_is_int(x)) {
        x = VX_OBJ_NEW_SMALL_INT(vx_obj_get_int(x));
    }
    // When zeros fill from the left, precision and width mean the same thing, so the larger one
    // becomes the width. Clearing prec keeps the separate precision path below from running.
    if ((flags & (VX_FMT_LEFT | VX_FMT_CENTER)) == 0 && fill == '0') {
        if (prec > width) {
            width = prec;
        }
        prec = 0;
    }
    // Exactly fits the longest case: a sign or space, two characters of base prefix and the
    // terminating 0.
    char prefix_buf[4];
    char *prefix = prefix_buf;
    // Only '+' or a space is put in the prefix; the '-' of a negative number comes with the
    // formatted digits.
    if (vx_obj_int_sign(x) >= 0) {
        if (flags & VX_FMT_PLUS) {
            *prefix++ = '+';
        } else if (flags & VX_FMT_SPACE) {
            *prefix++ = ' ';
        }
    }
    if (flags & VX_FMT_PREFIX) {
        if (base == 2) {
            *prefix++ = '0';
            *prefix++ = (char)(base_char + 'b' - 'a');
        } else if (base == 8) {
            *prefix++ = '0';
            if (flags & VX_FMT_OCTAL_O) {
                *prefix++ = (char)(base_char + 'o' - 'a');
            }
        } else if (base == 16) {
            *prefix++ = '0';
            *prefix++ = (char)(base_char + 'x' - 'a');
        }
    }
    *prefix = '\0';
    int prefix_len = (int)(prefix - prefix_buf);
    prefix = prefix_buf;

    char comma = VX_FMT_GET_SEP(flags);
    char sign = 0;
    // Precision zeros belong between the prefix and the digits, so the number must be formatted
    // without its prefix and the sign split off, as for zero padding.
    if (prec > 1) {
        flags |= VX_FMT_ZERO_SIGN;
    }
    // The digits go into a stack buffer unless the number needs more room.
    char stack_buf[sizeof(vx_int_t) * 4];
    char *buf = stack_buf;
    size_t buf_size = sizeof(stack_buf);
    size_t fmt_size = 0;
    char *str;
    if (flags & VX_FMT_ZERO_SIGN) {
        // The call may replace buf and buf_size with a larger heap block, and str need not be the
        // start of buf. That is why buf, not str, is compared and freed at the end.
        str = vx_obj_int_formatted(&buf, &buf_size, &fmt_size, x, (int)base, nullptr, (char)base_char, comma);
        if (*str == '-') {
            sign = *str++;
            fmt_size--;
        }
    } else {
        str = vx_obj_int_formatted(&buf, &buf_size, &fmt_size, x, (int)base, prefix, (char)base_char, comma);
    }

    int spaces_before = 0;
    int spaces_after = 0;
    if (prec > 1) {
        // Zero-pad the digits to prec; align the whole in width with spaces.
        int prec_width = (int)fmt_size;
        // For -42 with width 8 and prec 5, the two digits count as 5 and the sign makes 6, leaving
        // 2 spaces: "  -00042".
        if (prec_width < prec) {
            prec_width = prec;
        }
        if (flags & VX_FMT_ZERO_SIGN) {
            if (sign) {
                prec_width++;
            }
            prec_width += prefix_len;
        }
        if (prec_width < width) {
            if (flags & VX_FMT_LEFT) {
                spaces_after = width - prec_width;
            } else {
                spaces_before = width - prec_width;
            }
        }
        // From here padding means precision zeros, which belong on the left of the digits whatever
        // alignment was asked for; the spaces for that are already counted.
        fill = '0';
        flags &= ~VX_FMT_LEFT;
    }

    int len = 0;
    if (spaces_before) {
        len += vx_print_strn(print, "", 0, 0, ' ', spaces_before);
    }
    if (flags & VX_FMT_ZERO_SIGN) {
        if (sign) {
            // The width of 1 is no more than the text length, so neither the sign nor the prefix
            // is padded. Their columns come off width instead: 255 in width 8 with prefix "0x"
            // leaves 6 for "0000ff".
            len += vx_print_strn(print, &sign, 1, flags, fill, 1);
            width--;
        }
        if (prefix_len) {
            len += vx_print_strn(print, prefix, (size_t)prefix_len, flags, fill, 1);
            width -= prefix_len;
        }
    }
    // The final call pads only the digits, since sign, prefix and outer spaces are handled
    // separately.
    if (prec > 1) {
        width = prec;
    }
    len += vx_print_strn(print, str, fmt_size, flags, fill, width);
    if (spaces_after) {
        len += vx_print_strn(print, "", 0, 0, ' ', spaces_after);
    }
    if (buf != stack_buf) {
        m_del(char, buf, buf_size);
    }
    return len;
}

int vx_print_float(const vx_print_t *print, char fmt, unsigned flags, char fill, vx_float_t f, int width, int prec) {
    char buf[36];
    char sign = 0;
    if (flags & VX_FMT_PLUS) {
        sign = '+';
    } else if (flags & VX_FMT_SPACE) {
        sign = ' ';
    }
    // Three bytes are held back for the ".0" and the "%" that may be appended below.
    int len = vx_format_float(f, buf, sizeof(buf) - 3, fmt, prec, sign);
    char *s = buf;
    // Only text that looks like a whole number gets ".0": "2" becomes "2.0", while the 'e' in
    // "1e+20" and the 'n' in "inf" and "nan" leave those as they are.
    if ((flags & VX_FMT_POINT) && !strpbrk(buf, ".en")) {
        buf[len++] = '.';
        buf[len++] = '0';
        buf[len] = '\0';
    }
    if (flags & VX_FMT_PERCENT) {
        buf[len++] = '%';
        buf[len] = '\0';
    }
    int chrs = 0;
    // '+', '-' and space all sort below '0' in ASCII, so one comparison finds them. "-1.5" in
    // width 7 is sent as "-" and then "0001.5".
    if ((flags & VX_FMT_ZERO_SIGN) && *s && *s < '0') {
        // A sign or space goes before the zero padding.
        print->print_strn(print->data, s, 1);
        s++;
        chrs = 1;
        width--;
        len--;
    }
    return chrs + vx_print_strn(print, s, (size_t)len, flags, fill, width);
}

int vx_printf(const vx_print_t *print, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int ret = vx_vprintf(print, fmt, ap);
    va_end(ap);
    return ret;
}

int vx_vprintf(const vx_print_t *print, const char *fmt, va_list args) {
    int chrs = 0;
    for (;;) {
        {
            const char *f = fmt;
            while (*f != '\0' && *f != '%') {
                ++f;
            }
            if (f > fmt) {
                print->print_strn(print->data, fmt, (size_t)(f - fmt));
                chrs += (int)(f - fmt);
                fmt = f;
            }
        }
        if (*fmt == '\0') {
            break;
        }
        ++fmt; // the '%'

        unsigned flags = 0;
        char fill = ' ';
        // Flags may come in any order and repeat. A leading 0 is taken here, so "%05d" has the
        // zero flag and width 5.
        while (*fmt != '\0') {
            if (*fmt == '-') {
                flags |= VX_FMT_LEFT;
            } else if (*fmt == '+') {
                flags |= VX_FMT_PLUS;
            } else if (*fmt == ' ') {
                flags |= VX_FMT_SPACE;
            } else if (*fmt == '0') {
                flags |= VX_FMT_ZERO_SIGN;
                fill = '0';
            } else {
                break;
            }
            ++fmt;
        }
        int width = 0;
        for (; '0' <= *fmt && *fmt <= '9'; ++fmt) {
            width = width * 10 + *fmt - '0';
        }
        // -1 means that no precision was given: strings are then printed whole, and floats pass it
        // on to vx_format_float.
        int prec = -1;
        if (*fmt == '.') {
            ++fmt;
            if (*fmt == '*') {
                ++fmt;
                prec = va_arg(args, int);
            } else {
                prec = 0;
                for (; '0' <= *fmt && *fmt <= '9'; ++fmt) {
                    prec = prec * 10 + *fmt - '0';
                }
            }
            // A negative '*' argument counts as 0, so "%.*s" then prints none of the string.
            if (prec < 0) {
                prec = 0;
            }
        }
        // long is as wide as int on this 32-bit target, so the 'l' is skipped and the argument is
        // read as an int.
        if (*fmt == 'l') {
            ++fmt;
        }
        // A format that ends inside a conversion stops here; going on would step past the
        // terminating 0.
        if (*fmt == '\0') {
            break;
        }

        switch (*fmt) {
            case 'b':
                // Arguments narrower than int are promoted in a variadic call, so bool and char
                // are read as int.
                if (va_arg(args, int)) {
                    chrs += vx_print_strn(print, "true", 4, flags, fill, width);
                } else {
                    chrs += vx_print_strn(print, "false", 5, flags, fill, width);
                }
                break;
            case 'c': {
                char str = (char)va_arg(args, int);
                chrs += vx_print_strn(print, &str, 1, flags, fill, width);
                break;
            }
            case 'q': {
                qstr qst = va_arg(args, qstr);
                size_t len;
                const char *str = reinterpret_cast<const char *>(qstr_data(qst, &len));
                if (prec >= 0 && (size_t)prec < len) {
                    len = (size_t)prec;
                }
                chrs += vx_print_strn(print, str, len, flags, fill, width);
                break;
            }
            case 'S': {
                const compressed_string *arg = va_arg(args, const compressed_string *);
                size_t len_with_nul = decompress_length(arg);
                // The whole text is expanded on the stack, even if the precision then prints only
                // part of it, so long messages need that much free stack.
                char str[len_with_nul];
                decompress(arg, str);
                size_t len = len_with_nul - 1;
                if (prec >= 0 && (size_t)prec < len) {
                    len = (size_t)prec;
                }
                chrs += vx_print_strn(print, str, len, flags, fill, width);
                break;
            }
            case 's': {
                const char *str = va_arg(args, const char *);
                if (str == nullptr) {
                    str = "(null)";
                }
                // The length is measured before the precision cuts it, so the string must end in a
                // 0 byte even with "%.*s".
                size_t len = strlen(str);
                if (prec >= 0 && (size_t)prec < len) {
                    len = (size_t)prec;
                }
                chrs += vx_print_strn(print, str, len, flags, fill, width);
                break;
            }
            case 'd':
                chrs += vx_print_int(print, (vx_uint_t)va_arg(args, int), true, 10, 'a', flags, fill, width);
                break;
            case 'u':
                chrs += vx_print_int(print, (vx_uint_t)va_arg(args, unsigned), false, 10, 'a', flags, fill, width);
                break;
            case 'x':
                chrs += vx_print_int(print, (vx_uint_t)va_arg(args, unsigned), false, 16, 'a', flags, fill, width);
                break;
            case 'X':
                chrs += vx_print_int(print, (vx_uint_t)va_arg(args, unsigned), false, 16, 'A', flags, fill, width);
                break;
            case 'p':
            case 'P':
                // The width applies to the prefix and to the digits separately.
                chrs += vx_print_strn(print, "0x", 2, flags, fill, width);
                chrs += vx_print_int(print, (vx_uint_t)va_arg(args, void *), false, 16, *fmt == 'p' ? 'a' : 'A', flags,
                    fill, width);
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G': {
                // A float reaches a variadic function as a double, so it must be read as one and
                // then narrowed.
                vx_float_t f = (vx_float_t)va_arg(args, double);
                chrs += vx_print_float(print, *fmt, flags, fill, f, width, prec);
                break;
            }
            // This is also how "%%" prints a single '%'; flags and width have no effect here.
            default:
                // Unknown conversions print themselves and take no argument.
                print->print_strn(print->data, fmt, 1);
                chrs += 1;
                break;
        }
        ++fmt;
    }
    return chrs;
}

int vx_cprintf(const vx_print_t *print, const compressed_string *compressed_fmt, ...) {
    va_list ap;
    va_start(ap, compressed_fmt);
    int ret = vx_vcprintf(print, compressed_fmt, ap);
    va_end(ap);
    return ret;
}

int vx_vcprintf(const vx_print_t *print, const compressed_string *compressed_fmt, va_list args) {
    // The length includes the terminating 0 that vx_vprintf stops at. The expanded format stays on
    // the stack until the whole output has been sent.
    char fmt[decompress_length(compressed_fmt)];
    decompress(compressed_fmt, fmt);
    return vx_vprintf(print, fmt, args);
}
