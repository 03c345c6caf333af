// %-formatting and str.format: both walk the format once, pick arguments and
// render each value with the printers (padding, signs, prefixes and digit
// separators are theirs), appending to a buffer.
#include <cstring>

#include "py/format.h"
#include "py/argcheck.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"

// Renders values into a growing vstr_t by two routes. vx_obj_str_modulo walks a % pattern itself
// and calls a printer for each conversion; vx_obj_str_format hands its pattern to
// vx_obj_str_format_helper, which picks an argument per field and gives it to format_field when
// the field has a format. The helper calls itself to expand fields nested in a field format, and
// arg_i, passed by pointer, carries the argument numbering through those calls. Both routes take
// text and result type from pattern_text and build the result object from the buffer at the end.
static void vstr_sink(void *data, const char *str, size_t len) {
    vstr_add_strn(static_cast<vstr_t *>(data), str, len);
}

// A small or big integer, True or False.
static bool arg_looks_integer(vx_obj_t x) {
    return vx_obj_is_int(x) || x == vx_const_false || x == vx_const_true;
}

// Steers the defaults in format_field: numbers are right-adjusted and take zero padding after the
// sign, and True and False count as numbers.
static bool arg_looks_numeric(vx_obj_t x) {
    return arg_looks_integer(x) || vx_obj_is_float(x);
}

// Reads a decimal number at str, if there is one, into *num; returns the
// position after it.
static const char *str_to_int(const char *str, const char *top, int *num) {
    // Without a digit *num keeps the caller's value, so a default such as -1 survives, and an
    // unchanged return position tells that nothing was read.
    if (str < top && *str >= '0' && *str <= '9') {
        *num = 0;
        for (; str < top && *str >= '0' && *str <= '9'; str++) {
            *num = *num * 10 + (*str - '0');
        }
    }
    return str;
}

// Serves both %c and the c type of str.format. When no width was given, the former passes 0 and
// the latter -1.
int vx_print_char(const vx_print_t *print, vx_obj_t x, unsigned flags, char fill, int width) {
    // Starts at -1 so that a value not converted below fails the range check and raises
    // OverflowError instead of being printed.
    vx_int_t c = -1;
    if (!vx_obj_is_type(x, &vx_type_int)) {
        c = vx_obj_get_int(x);
    }
    if (c < 0 || c > 0x10ffff) {
        vx_raise_msg(&vx_type_OverflowError, VX_ERROR_TEXT("char not in range(0x110000)"));
    }
    vstr_t vstr;
    // Four bytes hold the longest UTF-8 form, that of code points from 0x10000 to 0x10ffff, which
    // is why the range check comes first.
    char buf[4];
    vstr_init_fixed_buf(&vstr, sizeof(buf), buf);
    vstr_add_char(&vstr, (unichar)c);
    return vx_print_strn(print, buf, vstr.len, flags, fill, width);
}

// Bytes of the first n characters of a UTF-8 text of len bytes.
static size_t utf8_prefix_len(const char *s, size_t len, size_t n) {
    const byte *p = reinterpret_cast<const byte *>(s);
    const byte *top = p + len;
    for (; n > 0 && p < top; n--) {
        p = utf8_next_char(p);
    }
    // The last step may land beyond top if the text ends inside a character, so the result is
    // clamped to len. An n larger than the text gives the whole text.
    return (size_t)((p < top ? p : top) - reinterpret_cast<const byte *>(s));
}

// The str or repr text of o into a fresh buffer.
static void text_of(vstr_t *vstr, vx_obj_t o, vx_print_kind_t kind) {
    // The sink appends to the caller's vstr, so the caller owns the buffer afterwards and must
    // clear it or turn it into an object.
    vx_print_t print = {vstr, vstr_sink};
    vstr_init(vstr, 16);
    vx_obj_print_helper(&print, o, kind);
}

// The text of a format (str, bytes or bytearray) and the type its result has.
static const char *pattern_text(vx_obj_t pattern, size_t *len, const vx_obj_type_t **type) {
    if (vx_obj_is_str_or_bytes(pattern)) {
        *type = vx_obj_is_qstr(pattern) ? &vx_type_str : vx_obj_get_type(pattern);
        return vx_obj_str_get_data(pattern, len);
    }
    vx_buffer_info_t bufinfo;
    vx_get_buffer_raise(pattern, &bufinfo, VX_BUFFER_READ);
    *type = vx_obj_get_type(pattern);
    *len = bufinfo.len;
    return static_cast<const char *>(bufinfo.buf);
}

// ---- %-formatting ---------------------------------------------------------------

VX_NORETURN static void raise_incomplete_format() {
    vx_raise_ValueError(VX_ERROR_TEXT("incomplete format"));
}

VX_NORETURN static void raise_needs_more_args() {
    vx_raise_TypeError(VX_ERROR_TEXT("format string needs more arguments"));
}

// Each pass of the main loop copies one plain byte or handles one conversion in the order of its
// syntax: key, flags, width, precision, type. A pass ends with s on the last character used, and
// the loop's own step moves beyond it. A tuple supplies one argument per item; any other right
// operand is itself the single argument.
vx_obj_t vx_obj_str_modulo(vx_obj_t pattern, vx_obj_t rhs) {
    size_t len;
    const vx_obj_type_t *result_type;
    const char *str = pattern_text(pattern, &len, &result_type);
    bool is_bytes = result_type != &vx_type_str;
    size_t n_args = 1;
    const vx_obj_t *args = &rhs;
    vx_obj_t dict = VX_OBJ_NULL;
    const vx_obj_type_t *rhs_type = vx_obj_get_type(rhs);
    // Testing for the tuple's iterator rather than the exact type also lets in other types that
    // share it; they are then read with the tuple's layout.
    if (VX_OBJ_TYPE_HAS_SLOT(rhs_type, iter) && (rhs_type->flags & TYPE_FLAG_ITER_MASK) == TYPE_FLAG_ITER_IS_GETITER &&
        VX_OBJ_TYPE_GET_ITER(rhs_type).getiter == VX_OBJ_TYPE_GET_ITER(&vx_type_tuple).getiter) {
        vx_obj_tuple_t *t = VX_OBJ_TO_PTR<vx_obj_tuple_t>(rhs);
        n_args = t->len;
        args = t->items;
    } else if (vx_obj_is_dict_or_ordereddict(rhs)) {
        // The dict also stays the single positional argument, so '%s' % d prints the dict itself.
        dict = rhs;
    }

    const char *top = str + len;
    vstr_t vstr;
    vx_print_t print;
    // Room for the pattern and some: most results fit without regrowing.
    vstr_init_print(&vstr, len + 16, &print);
    size_t arg_i = 0;

    for (const char *s = str; s < top; s++) {
        if (*s != '%') {
            vstr_add_byte(&vstr, (byte)*s);
            continue;
        }
        if (++s >= top) {
            raise_incomplete_format();
        }
        if (*s == '%') {
            vstr_add_byte(&vstr, '%');
            continue;
        }

        vx_obj_t arg = VX_OBJ_NULL;
        if (*s == '(') {
            if (dict == VX_OBJ_NULL) {
                vx_raise_TypeError(VX_ERROR_TEXT("format needs a dict"));
            }
            const char *key = ++s;
            // The key runs to the first ')', so parentheses inside a key are not paired.
            while (s < top && *s != ')') {
                s++;
            }
            if (s >= top) {
                vx_raise_ValueError(VX_ERROR_TEXT("incomplete format key"));
            }
            // The key is built as the pattern's kind, so a bytes pattern looks up bytes keys.
            vx_obj_t key_obj = is_bytes ? vx_obj_new_bytes(reinterpret_cast<const byte *>(key), (size_t)(s - key))
                                        : vx_obj_new_str(key, (size_t)(s - key));
            arg = vx_obj_dict_get(dict, key_obj);
            // Marks the single argument as used: a later conversion without a key, or a * width,
            // finds arg_i equal to n_args and raises.
            arg_i = 1;
            s++;
        }

        unsigned flags = 0;
        char fill = ' ';
        bool alt = false;
        for (; s < top; s++) {
            if (*s == '-') {
                flags |= VX_FMT_LEFT;
            } else if (*s == '+') {
                flags |= VX_FMT_PLUS;
            } else if (*s == ' ') {
                flags |= VX_FMT_SPACE;
            } else if (*s == '#') {
                alt = true;
            } else if (*s == '0') {
                flags |= VX_FMT_ZERO_SIGN;
                fill = '0';
            } else {
                break;
            }
        }
        if (flags & VX_FMT_LEFT) {
            // Left adjustment wins over zero padding.
            flags &= ~VX_FMT_ZERO_SIGN;
            fill = ' ';
        }
        if (s >= top) {
            raise_incomplete_format();
        }
        int width = 0;
        // A * takes its number from the arguments ahead of the value: '%*d' % (5, 42) reads 5 as
        // the width, then 42, and gives three blanks and 42.
        if (*s == '*') {
            if (arg_i >= n_args) {
                raise_needs_more_args();
            }
            width = (int)vx_obj_get_int(args[arg_i++]);
            s++;
        } else {
            s = str_to_int(s, top, &width);
        }
        if (s >= top) {
            raise_incomplete_format();
        }
        // -1 stands for no precision. A dot alone means 0, which is set before reading digits
        // because str_to_int leaves it as it is when there are none.
        int prec = -1;
        if (*s == '.') {
            prec = 0;
            s++;
            if (s < top && *s == '*') {
                if (arg_i >= n_args) {
                    raise_needs_more_args();
                }
                prec = (int)vx_obj_get_int(args[arg_i++]);
                s++;
            } else {
                s = str_to_int(s, top, &prec);
            }
        }
        if (s >= top) {
            raise_incomplete_format();
        }
        // Taken only now, after any * values, and skipped if a key already supplied the value.
        if (arg == VX_OBJ_NULL) {
            if (arg_i >= n_args) {
                raise_needs_more_args();
            }
            arg = args[arg_i++];
        }

        switch (*s) {
            case 'c':
                // Text must be exactly one character, counted in UTF-8 characters for str and in
                // bytes otherwise. The inner breaks leave the switch, so whatever matches neither
                // case reaches the raise.
                if (vx_obj_is_str_or_bytes(arg)) {
                    size_t clen;
                    const char *cs = vx_obj_str_get_data(arg, &clen);
                    size_t n_chars = vx_obj_is_str(arg) ? utf8_charlen(reinterpret_cast<const byte *>(cs), clen) : clen;
                    if (n_chars == 1) {
                        // A blank is passed in place of fill, which the 0 flag may have set to
                        // '0'.
                        vx_print_strn(&print, cs, clen, flags, ' ', width);
                        break;
                    }
                } else if (arg_looks_integer(arg)) {
                    vx_print_char(&print, arg, flags, ' ', width);
                    break;
                }
                vx_raise_TypeError(VX_ERROR_TEXT("%%c needs int or char"));
            case 'd':
            case 'i':
            case 'u':
                // Floats are turned into an integer for d, i and u only; the o and x cases pass
                // the argument on as it is.
                if (vx_obj_is_float(arg)) {
                    arg = vx_obj_new_int_from_float(vx_obj_float_get(arg));
                }
                vx_print_vx_int(&print, arg, 10, 'a', flags, fill, width, prec);
                break;
            case 'o':
                vx_print_vx_int(&print, arg, 8, 'a', flags | (alt ? VX_FMT_PREFIX | VX_FMT_OCTAL_O : 0), fill, width,
                    prec);
                break;
            case 'x':
            case 'X':
                // The letter for digit ten follows the case of the code: 'x' - 'X' is 32, and 32 +
                // 'A' is 'a', while X gives 'A'.
                vx_print_vx_int(&print, arg, 16, *s - 'X' + 'A', flags | (alt ? VX_FMT_PREFIX : 0), fill, width, prec);
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
                vx_print_float(&print, *s, flags, fill, vx_obj_get_float(arg), width, prec);
                break;
            case 's':
            case 'r': {
                vstr_t text;
                // A bytes value in a bytes pattern is copied raw; through text_of it would come
                // out in its b'...' form.
                if (*s == 's' && is_bytes && vx_obj_is_type(arg, &vx_type_bytes)) {
                    size_t blen;
                    const char *b = vx_obj_str_get_data(arg, &blen);
                    vstr_init(&text, blen + 1);
                    vstr_add_strn(&text, b, blen);
                } else {
                    text_of(&text, arg, *s == 's' ? PRINT_STR : PRINT_REPR);
                }
                size_t tlen = text.len;
                // Precision cuts the text before it is padded. For a str pattern it counts
                // characters, so '%.2s' % 'héllo' keeps 'hé', which is 3 bytes; for a bytes
                // pattern it counts bytes. A negative value from * cuts nothing.
                if (prec >= 0) {
                    tlen = is_bytes ? (tlen < (size_t)prec ? tlen : (size_t)prec)
                                    : utf8_prefix_len(text.buf, text.len, (size_t)prec);
                }
                vx_print_strn(&print, text.buf, tlen, flags, ' ', width);
                vstr_clear(&text);
                break;
            }
            default:
                // The index counts bytes from the start of the pattern to the code: for '%y' it is
                // 1.
                vx_raise_msg_varg(&vx_type_ValueError,
                    VX_ERROR_TEXT("unsupported format character '%c' (0x%x) at index %d"), *s, (unsigned)(byte)*s,
                    (int)(s - str));
        }
    }

    // Leftover arguments are an error: '%d' % (1, 2) ends with arg_i 1 and n_args 2. A dict is
    // exempt, since a pattern may use some of its keys or none.
    if (dict == VX_OBJ_NULL && arg_i != n_args) {
        vx_raise_TypeError(VX_ERROR_TEXT("format string didn't convert all arguments"));
    }
    return vx_obj_new_str_type_from_vstr(result_type, &vstr);
}

// ---- str.format -----------------------------------------------------------------

VX_NORETURN static void raise_invalid_field_format() {
    vx_raise_ValueError(VX_ERROR_TEXT("invalid format specifier"));
}

VX_NORETURN static void raise_unknown_code(char type, vx_obj_t arg) {
    vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("unknown format code '%c' for object of type '%q'"), type,
        (qstr)vx_obj_get_type(arg)->name);
}

static bool is_align(char c) {
    return c == '<' || c == '>' || c == '=' || c == '^';
}

// Renders arg by its (already expanded) field format [[fill]align][sign][#][0][width]
// [,|_][.precision][type].
static void format_field(const vx_print_t *print, vx_obj_t arg, const char *s, const char *top) {
    char fill = '\0';
    char align = '\0';
    char sign = '\0';
    char type = '\0';
    // For width and precision, -1 means not given, and the printers receive it as such.
    int width = -1;
    int precision = -1;
    unsigned flags = 0;
    // s[1] is tested first so that the fill may itself be an alignment character: in '<>5' the
    // fill is '<' and the alignment '>'.
    if (s + 1 < top && is_align(s[1])) {
        fill = s[0];
        align = s[1];
        s += 2;
    } else if (s < top && is_align(*s)) {
        align = *s++;
    }
    if (s < top && (*s == '+' || *s == '-' || *s == ' ')) {
        // A '-' is consumed but sets no flag, the same as giving no sign.
        sign = *s++;
        if (sign == '+') {
            flags |= VX_FMT_PLUS;
        } else if (sign == ' ') {
            flags |= VX_FMT_SPACE;
        }
    }
    if (s < top && *s == '#') {
        flags |= VX_FMT_PREFIX;
        s++;
    }
    if (s < top && *s == '0') {
        // The 0 stays part of the width.
        if (fill == '\0') {
            fill = '0';
        }
        // Numbers get the zeros between sign and digits: '05' turns -42 into '-0042'. Other values
        // keep their default alignment, so 'ab' becomes 'ab000'.
        if (align == '\0' && arg_looks_numeric(arg)) {
            align = '=';
        }
    }
    s = str_to_int(s, top, &width);
    if (s < top && (*s == ',' || *s == '_')) {
        flags |= VX_FMT_SEP(*s);
        s++;
    }
    if (s < top && *s == '.') {
        s++;
        const char *digits = s;
        s = str_to_int(s, top, &precision);
        // The dot must be followed by digits here, unlike in %-formatting, where a dot alone means
        // 0.
        if (s == digits) {
            raise_invalid_field_format();
        }
    }
    if (s < top) {
        type = *s++;
        if (strchr("bcdeEfFgGnosxX%", type) == nullptr) {
            raise_invalid_field_format();
        }
    }
    // The type is a single character and ends the format, so anything left over is an error.
    if (s < top) {
        raise_invalid_field_format();
    }

    // Defaults are filled in only after parsing, because the 0 step has to tell a missing fill or
    // alignment from a given one.
    if (fill == '\0') {
        fill = ' ';
    }
    if (align == '\0') {
        align = arg_looks_numeric(arg) ? '>' : '<';
    }
    // '>' needs no flag: right adjustment is what remains when none of these is set.
    if (align == '<') {
        flags |= VX_FMT_LEFT;
    } else if (align == '^') {
        flags |= VX_FMT_CENTER;
    } else if (align == '=') {
        flags |= VX_FMT_ZERO_SIGN;
    }
    // Depends on the type code alone, so '{:+s}' raises whatever the value is.
    if (sign == '+' || sign == ' ') {
        if (type == 's') {
            vx_raise_ValueError(VX_ERROR_TEXT("sign not allowed in string format specifier"));
        }
        if (type == 'c') {
            vx_raise_ValueError(VX_ERROR_TEXT("sign not allowed with integer format specifier 'c'"));
        }
    }

    // Each case prints and returns, raises, or settles the base; base 0 lets an integer go on to
    // the float branch.
    if (arg_looks_integer(arg)) {
        unsigned base = 10;
        int base_char = 'a';
        switch (type) {
            case '\0':
            case 'd':
            case 'n':
                break;
            case 'b':
                base = 2;
                break;
            case 'o':
                base = 8;
                flags |= VX_FMT_OCTAL_O;
                break;
            case 'x':
                base = 16;
                break;
            case 'X':
                base = 16;
                base_char = 'A';
                break;
            case 'c':
                vx_print_char(print, arg, flags, fill, width);
                return;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            case '%':
                // Formatted as a float, below.
                base = 0;
                break;
            default:
                raise_unknown_code(type, arg);
        }
        if (base != 0) {
            vx_print_vx_int(print, arg, base, base_char, flags, fill, width, 0);
            return;
        }
    }

    // Integers get here only with the e, f, g and % codes, in either case of the letters.
    if (arg_looks_numeric(arg)) {
        vx_float_t value = vx_obj_get_float(arg);
        switch (type) {
            case '\0':
            case 'n':
                type = 'g';
                break;
            case '%':
                type = 'f';
                // With '.0%', 0.25 becomes 25.0 and is printed as f without decimals, and the flag
                // asks the printer for the percent sign: '25%'.
                value *= 100;
                flags |= VX_FMT_PERCENT;
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
                break;
            default:
                raise_unknown_code(type, arg);
        }
        vx_print_float(print, type, flags, fill, value, width, precision);
        return;
    }

    // Numbers have returned or raised by now, so s is accepted for other values only.
    if (type != '\0' && type != 's') {
        raise_unknown_code(type, arg);
    }
    // Only an explicit '=' can be seen here, since the 0 shortcut sets it for numbers alone.
    if (align == '=') {
        vx_raise_ValueError(VX_ERROR_TEXT("'=' alignment not allowed in string format specifier"));
    }
    vstr_t text;
    text_of(&text, arg, PRINT_STR);
    size_t len = text.len;
    // Cut before padding, so the width applies to the shortened text: '5.2' turns 'abc' into 'ab'
    // and three blanks.
    if (precision >= 0) {
        len = utf8_prefix_len(text.buf, text.len, (size_t)precision);
    }
    vx_print_strn(print, text.buf, len, flags, fill, width);
    vstr_clear(&text);
}

// Appends to result and leaves making the object to the caller. args[0] is the pattern, so field n
// is args[n + 1] and n_args is one more than the number of positional values. *arg_i holds the
// numbering mode: 0 is undecided, above 0 is the count of automatic fields taken, and -1 means a
// numbered field was used. Keyword fields leave it alone.
void vx_obj_str_format_helper(vstr_t *result, const char *str, const char *top, int *arg_i, size_t n_args,
                              const vx_obj_t *args, vx_map_t *kwargs) {
    vx_print_t print = {result, vstr_sink};
    for (; str < top; str++) {
        // The '}' that closes a field is consumed further down, so one met here must be doubled.
        if (*str == '}') {
            str++;
            if (str < top && *str == '}') {
                vstr_add_byte(result, '}');
                continue;
            }
            vx_raise_ValueError_varg(VX_ERROR_TEXT("unmatched '%c' in format"), '}');
        }
        if (*str != '{') {
            vstr_add_byte(result, (byte)*str);
            continue;
        }
        str++;
        if (str < top && *str == '{') {
            vstr_add_byte(result, '{');
            continue;
        }

        // {[name][!conv][:format]}
        const char *name = str;
        while (str < top && *str != '}' && *str != '!' && *str != ':') {
            str++;
        }
        const char *name_top = str;
        char conversion = '\0';
        if (str < top && *str == '!') {
            str++;
            if (str >= top || (*str != 'r' && *str != 's')) {
                vx_raise_ValueError(VX_ERROR_TEXT("bad conversion specifier"));
            }
            conversion = *str++;
        }
        const char *field_fmt = nullptr;
        const char *field_fmt_top = nullptr;
        if (str < top && *str == ':') {
            field_fmt = ++str;
            int nest = 1;
            // Counts braces so that the format ends at the '}' matching the field's own: in
            // '{:{}}' nest goes 1, 2, 1, 0 and the format is '{}'.
            for (; str < top; str++) {
                if (*str == '{') {
                    nest++;
                } else if (*str == '}' && --nest == 0) {
                    break;
                }
            }
            field_fmt_top = str;
        }
        // One check covers a pattern that ends in the name, after the conversion or inside the
        // format.
        if (str >= top) {
            vx_raise_ValueError_varg(VX_ERROR_TEXT("unmatched '%c' in format"), '{');
        }
        // Reached when something other than ':' or '}' follows the conversion, as in '{!rx}'.
        if (*str != '}') {
            vx_raise_ValueError(VX_ERROR_TEXT("expected ':' after format specifier"));
        }

        // The argument: automatic, by number, or by keyword.
        vx_obj_t arg;
        if (name == name_top) {
            if (*arg_i < 0) {
                vx_raise_ValueError(
                    VX_ERROR_TEXT("can't switch from manual field speci" "fication to automatic field numbering"));
            }
            // With two values n_args is 3, so automatic fields 0 and 1 pass and field 2 raises.
            if ((size_t)*arg_i + 1 >= n_args) {
                vx_raise_msg_varg(&vx_type_IndexError, VX_ERROR_TEXT("%q index out of range"), (qstr)VX_QSTR_tuple);
            }
            arg = args[*arg_i + 1];
            (*arg_i)++;
        } else {
            const char *p = name;
            if (*p >= '0' && *p <= '9') {
                int index = 0;
                p = str_to_int(p, name_top, &index);
                // Only a count above 0 clashes: 0 means no automatic field came before, and -1
                // that numbering is already manual.
                if (*arg_i > 0) {
                    vx_raise_ValueError(
                        VX_ERROR_TEXT("can't switch from automatic field numbering to manual field speci" "fication"));
                }
                *arg_i = -1;
                if ((size_t)index + 1 >= n_args) {
                    vx_raise_msg_varg(&vx_type_IndexError, VX_ERROR_TEXT("%q index out of range"),
                        (qstr)VX_QSTR_tuple);
                }
                arg = args[index + 1];
            } else {
                while (p < name_top && *p != '.' && *p != '[') {
                    p++;
                }
                // Searches the interned strings without adding the name. If it is not among them,
                // or there are no keywords, elem stays null and the field ends in KeyError.
                qstr key = qstr_find_strn(name, (size_t)(p - name));
                vx_map_elem_t *elem = nullptr;
                if (key != VX_QSTR_NULL && kwargs != nullptr) {
                    elem = vx_map_lookup(kwargs, VX_OBJ_NEW_QSTR(key), VX_MAP_LOOKUP);
                }
                if (elem == nullptr) {
                    vx_raise_type_arg(&vx_type_KeyError, vx_obj_new_str(name, (size_t)(p - name)));
                }
                arg = elem->value;
            }
            // What is left of the name, such as '.x' or '[0]', is refused only after the argument
            // was found, so a missing argument is reported first.
            if (p != name_top) {
                vx_raise_NotImplementedError(VX_ERROR_TEXT("attributes not supported"));
            }
        }

        // The value becomes a str before any format applies, so the text rules hold: '{!r:05}'
        // with 7 gives '70000', not '00007'.
        if (conversion != '\0') {
            vstr_t text;
            text_of(&text, arg, conversion == 's' ? PRINT_STR : PRINT_REPR);
            arg = vx_obj_new_str_from_vstr(&text);
        }
        if (field_fmt == nullptr) {
            vx_obj_print_helper(&print, arg, PRINT_STR);
            continue;
        }
        // A field format without braces expands to itself: used as it stands.
        size_t fmt_len = (size_t)(field_fmt_top - field_fmt);
        if (memchr(field_fmt, '{', fmt_len) == nullptr && memchr(field_fmt, '}', fmt_len) == nullptr) {
            format_field(&print, arg, field_fmt, field_fmt_top);
            continue;
        }
        // The field format holds fields of its own: expand it first.
        vx_cstack_check();
        vstr_t fmt_vstr;
        vstr_init(&fmt_vstr, 16);
        // The outer value is already taken and arg_i is shared, so '{:{}}'.format(5, 3) takes 5,
        // then 3 for the inner field, and formats 5 with '3'.
        vx_obj_str_format_helper(&fmt_vstr, field_fmt, field_fmt_top, arg_i, n_args, args, kwargs);
        format_field(&print, arg, fmt_vstr.buf, fmt_vstr.buf + fmt_vstr.len);
        vstr_clear(&fmt_vstr);
    }
}

// args[0] is the pattern, with the positional values after it. Numbering starts undecided at 0,
// and the result has the type pattern_text reports.
vx_obj_t vx_obj_str_format(size_t n_args, const vx_obj_t *args, vx_map_t *kwargs) {
    size_t len;
    const vx_obj_type_t *result_type;
    const char *str = pattern_text(args[0], &len, &result_type);
    vstr_t vstr;
    vstr_init(&vstr, len + 16);
    int arg_i = 0;
    vx_obj_str_format_helper(&vstr, str, str + len, &arg_i, n_args, args, kwargs);
    return vx_obj_new_str_type_from_vstr(result_type, &vstr);
}
