// %-formatting and str.format (f-strings reach the same worker as format
// calls): conversions, flags, widths, precisions, alignment, signs, grouping,
// argument selection and every error.
#include "tests/unit/numbers_support.h"
#include "py/format.h"

// Formats values with the % operator and with str.format, and compares the outcome with a literal.
// modulo() and format() return either the result's text or the text of the exception raised, so
// tables of successes and of errors have the same shape. The small builders above them make the
// tuples, dicts and numbers that serve as arguments. Bytes patterns call the workers directly,
// because the two helpers turn their pattern into a str.
class Format : public VmTest {};

// A tuple on the right of % is a list of arguments, while another value is a single argument. To
// format a tuple as one value, it has to be wrapped in another tuple.
static vx_obj_t tuple_of(std::initializer_list<vx_obj_t> items) {
    return vx_obj_new_tuple(items.size(), items.begin());
}

static vx_obj_t dict_of(std::initializer_list<std::pair<const char *, vx_obj_t>> items) {
    vx_obj_t d = vx_obj_new_dict(0);
    for (auto &kv : items) {
        vx_obj_dict_store(d, str_obj(kv.first), kv.second);
    }
    return d;
}

static vx_obj_t I(vx_int_t v) {
    return VX_OBJ_NEW_SMALL_INT(v);
}

static vx_obj_t F(float v) {
    return vx_obj_new_float(v);
}

static vx_obj_t S(const char *s) {
    return str_obj(s);
}

// pattern % rhs as the text of the result, or the exception it raised.
static std::string modulo(const char *pattern, vx_obj_t rhs) {
    return result_text([&] { return vx_obj_str_modulo(S(pattern), rhs); }, PRINT_STR);
}

// fmt.format(*pos, **kw) likewise.
static std::string format(const char *fmt, std::initializer_list<vx_obj_t> pos,
                          std::initializer_list<std::pair<const char *, vx_obj_t>> kw = {}) {
    // Slot 0 holds the format string, so pos may have at most seven values; nothing checks this.
    vx_obj_t args[8];
    size_t n = 0;
    args[n++] = S(fmt);
    for (vx_obj_t a : pos) {
        args[n++] = a;
    }
    vx_map_t kwargs;
    vx_map_init(&kwargs, kw.size());
    for (auto &p : kw) {
        vx_obj_t key = VX_OBJ_NEW_QSTR(qstr_from_str(p.first));
        // The lookup adds the key if it is new and returns its slot, which is then filled in. The
        // keys are interned strings, as names in a call are.
        vx_map_lookup(&kwargs, key, VX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = p.second;
    }
    // The count includes the format string: one positional value makes n equal to 2.
    return result_text([&] { return vx_obj_str_format(n, args, &kwargs); }, PRINT_STR);
}

// Widths count bytes, and a halfway value rounds up (floor(x * 10^k + 0.5)).
TEST_F(Format, ModuloConversions) {
    vx_obj_t big = num("1180591620717411303424"); // 2**70
    // Padding by bytes shows in %-3c of 0x20ac: its UTF-8 form already has three bytes, so no
    // space is added. Precision cuts text after conversion, so %.2r of 'abc' keeps the quote and
    // the a. For integers it sets the least number of digits before the width applies: %5.3d of -7
    // becomes -007, then gets one space. A minus flag overrides a zero flag.
    struct {
        const char *pattern;
        vx_obj_t args;
        const char *want;
    } cases[] = {
        {"%5.2f|%-4d|%x", tuple_of({F(3.14159f), I(7), I(255)}), " 3.14|7   |ff"},
        {"%5s|%-5s|", tuple_of({S("ab"), S("cd")}), "   ab|cd   |"},
        {"%c%c|%3c|%-3c|", tuple_of({I(65), S("\xc3\xa9"), S("x"), I(0x20ac)}), "A\xc3\xa9|  x|\xe2\x82\xac|"},
        {"%r %s", tuple_of({S("a"), S("a")}), "'a' a"},
        {"%05d|%-05d|%+d|% d", tuple_of({I(-42), I(42), I(5), I(5)}), "-0042|42   |+5| 5"},
        {"%#o %o %#x %#X %X", tuple_of({I(8), I(8), I(255), I(255), I(-255)}), "0o10 10 0xff 0XFF -FF"},
        {"%.1s|%.2r|%.0s|", tuple_of({S("abc"), S("abc"), S("abc")}), "a|'a||"},
        {"%d %i %u", tuple_of({F(3.9f), F(-3.9f), vx_const_true}), "3 -3 1"},
        {"%.3d|%5.3d|%-6.3x|", tuple_of({I(7), I(-7), I(255)}), "007| -007|0ff   |"},
        {"%*d|%-*s|%.*f", tuple_of({I(5), I(42), I(3), S("a"), I(2), F(3.14159f)}), "   42|a  |3.14"},
        {"%e %E %g %G", tuple_of({F(12345.678f), F(0.000123f), F(0.00001f), F(1e20f)}),
            "1.234568e+04 1.230000E-04 1e-05 1E+20"},
        {"%+.2f|%08.3f|%-8.1f|% f", tuple_of({F(2.5f), F(-3.14159f), F(1.25f), F(1.0f)}),
            "+2.50|-003.142|1.3     | 1.000000"},
        {"%d %x %s", tuple_of({big, big, big}), "1180591620717411303424 400000000000000000 1180591620717411303424"},
        {"%5.1f%%", F(99.5f), " 99.5%"},
        {"%s", I(5), "5"},
        {"%s", tuple_of({tuple_of({I(1), I(2)})}), "(1, 2)"},
        {"no conversions", vx_const_empty_tuple, "no conversions"},
        {"%(a)s", dict_of({{"a", I(1)}}), "1"},
        {"%s", dict_of({{"a", I(1)}}), "{'a': 1}"},
        {"%s %(a)s", dict_of({{"a", I(1)}}), "{'a': 1} 1"},
        {"%(a)05.1f|%(b)-3d|", dict_of({{"a", F(2.25f)}, {"b", I(7)}}), "002.3|7  |"},
        {"%(a)s", dict_of({{"a", I(1)}, {"unused", I(2)}}), "1"},
    };
    // A dict on the right serves as one whole argument and as the source for named keys, so "%s
    // %(a)s" works with the same dict. Keys that the pattern doesn't use are no error, unlike
    // spare items in a tuple.
    for (auto &c : cases) {
        EXPECT_EQ(modulo(c.pattern, c.args), c.want) << c.pattern;
    }
    // bytes: %s of a bytes argument is the raw bytes; a str pattern shows its repr.
    vx_obj_t b = vx_obj_str_modulo(bytes_obj("<%s|%r>"), tuple_of({bytes_obj("x"), bytes_obj("x")}));
    EXPECT_TRUE(vx_obj_is_type(b, &vx_type_bytes));
    // The printed form uses double quotes because the content contains single ones.
    EXPECT_EQ(text_of(b), "b\"<x|b'x'>\"");
    EXPECT_EQ(modulo("%s", bytes_obj("x")), "b'x'");
}

TEST_F(Format, ModuloErrors) {
    // Once a named key has been used there are no positional arguments left, so "%(a)s %s" fails
    // although the reverse order works. The index in the message is that of the conversion
    // character, not of the percent sign: in "ab%-5y" the y is at 5.
    struct {
        const char *pattern;
        vx_obj_t args;
        const char *want;
    } cases[] = {
        {"%s", vx_const_empty_tuple, "TypeError: format string needs more arguments"},
        {"%s %s", I(5), "TypeError: format string needs more arguments"},
        {"%*d", tuple_of({I(5)}), "TypeError: format string needs more arguments"},
        {"%d", tuple_of({I(1), I(2)}), "TypeError: format string didn't convert all arguments"},
        {"%(a)s %s", dict_of({{"a", I(1)}}), "TypeError: format string needs more arguments"},
        {"%(a)s", tuple_of({I(1)}), "TypeError: format needs a dict"},
        {"%(a", dict_of({{"a", I(1)}}), "ValueError: incomplete format key"},
        {"%", vx_const_empty_tuple, "ValueError: incomplete format"},
        {"%-", I(1), "ValueError: incomplete format"},
        {"%5", I(1), "ValueError: incomplete format"},
        {"%5.", I(1), "ValueError: incomplete format"},
        {"%(a)", dict_of({{"a", I(1)}}), "ValueError: incomplete format"},
        {"%z", I(1), "ValueError: unsupported format character 'z' (0x7a) at index 1"},
        {"ab%-5y", I(1), "ValueError: unsupported format character 'y' (0x79) at index 5"},
        {"%c", S("ab"), "TypeError: %c needs int or char"},
        {"%c", S(""), "TypeError: %c needs int or char"},
        {"%c", F(65.0f), "TypeError: %c needs int or char"},
        {"%c", I(0x110000), "OverflowError: char not in range(0x110000)"},
        {"%c", num("1099511627776"), "OverflowError: char not in range(0x110000)"},
        {"%d", S("1"), "TypeError: can't convert str to int"},
        {"%f", S("1"), "TypeError: can't convert str to float"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(modulo(c.pattern, c.args), c.want) << c.pattern;
    }
    // The expected text comes from raising the same KeyError directly, so the test doesn't depend
    // on how that exception prints its key.
    EXPECT_EQ(modulo("%(b)s", dict_of({{"a", I(1)}})), exception_text(catch_raise([] {
        vx_raise_type_arg(&vx_type_KeyError, S("b"));
    })));
}

TEST_F(Format, FormatFields) {
    vx_obj_t big = num("1099511627776");
    // The number with its commas takes nine characters, so one space fills the width of ten.
    EXPECT_EQ(format("{:>10,}", {I(1234567)}), " 1,234,567");
    EXPECT_EQ(format("{:08.3f}", {F(-3.14159f)}), "-003.142");
    // When the padding is odd, the extra character goes to the right: five spaces split into two
    // and three.
    EXPECT_EQ(format("[{:^7}]", {S("ab")}), "[  ab   ]");
    EXPECT_EQ(format("{:x<4}", {I(1)}), "1xxx");
    // With '=' the fill goes between the sign and the digits.
    EXPECT_EQ(format("{:*^9}|{:*=+6}|{:<+4}", {S("mid"), I(-5), I(5)}), "***mid***|-****5|+5  ");
    EXPECT_EQ(format("{:+d} {: d} {:-d}", {I(5), I(5), I(5)}), "+5  5 5");
    EXPECT_EQ(format("{:c}{:c}", {I(97), I(0x20ac)}), "a\xe2\x82\xac");
    // The value is multiplied by 100 before formatting, and integers are accepted as well.
    EXPECT_EQ(format("{:%} {:.1%}", {F(0.5f), I(1)}), "50.000000% 100.0%");
    vx_obj_t one[] = {I(1)};
    EXPECT_EQ(format("{} {!r} {!s:>4}", {vx_obj_new_list(1, one), S("a"), S("a")}), "[1] 'a'    a");
    // With x the underscore separates groups of four digits, while the comma separates groups of
    // three.
    EXPECT_EQ(format("{:,} {:_x} {:_b}", {big, big, I(5)}), "1,099,511,627,776 100_0000_0000 101");
    EXPECT_EQ(format("{:#b} {:#o} {:#X} {:#x}", {I(5), I(8), I(255), big}), "0b101 0o10 0XFF 0x10000000000");
    // Zero fill takes part in the grouping and may exceed the width. For 1234 at width 8,
    // "001,234" is one short and another character would be a leading comma, so a zero goes before
    // it and the result has nine.
    EXPECT_EQ(format("{:08,}|{:010_}|{:09,}", {I(1234), I(5), I(-1234)}), "0,001,234|0_0000_0005|-0,001,234");
    EXPECT_EQ(format("{:+.2e} {:.3} {:g} {:} {}", {F(12345.678f), F(3.14159f), F(1e20f), F(1.5f), F(1.0f)}),
        "+1.23e+04 3.14 1e+20 1.5 1.0");
    EXPECT_EQ(format("{:e} {:n} {:d}", {I(5), I(1234), vx_const_true}), "5.000000e+00 1234 1");
    // An empty specifier prints a bool by name, but a width alone makes it format as the integer
    // 1.
    EXPECT_EQ(format("{} {:5}", {vx_const_true, vx_const_true}), "True     1");
    // Precision shortens a string before it is padded. The last value is one character of two
    // bytes, so a width of three adds one space.
    EXPECT_EQ(format("{:.2}|{:5.1s}|{:>3}", {S("abc"), S("xyz"), S("\xc3\xa9")}), "ab|x    | \xc3\xa9");
    // A zero before the width supplies the fill, but an explicit alignment still decides the side,
    // so 3 becomes 30000000. An explicit fill character takes precedence over that zero.
    EXPECT_EQ(format("{:08}|{:<08}|{:x^08}", {F(-1.5f), I(3), I(3)}), "-00001.5|30000000|xxx3xxxx");
    // Doubled braces give literal ones, and in the middle group the inner pair is still a field.
    EXPECT_EQ(format("{{}} {{{}}} }}{{", {I(1)}), "{} {1} }{");
}

TEST_F(Format, FieldSelectionAndNesting) {
    EXPECT_EQ(format("{1}{0}{1}", {S("a"), S("b")}), "bab");
    EXPECT_EQ(format("{x}{y}{x}", {}, {{"x", I(1)}, {"y", I(2)}}), "121");
    EXPECT_EQ(format("{:{w}}|", {I(1)}, {{"w", I(5)}}), "    1|");
    // Automatic numbering takes the outer field first and then the fields nested in its specifier:
    // the value is argument 0, the width is 1 and the following field is 2.
    EXPECT_EQ(format("{:{}}{}", {I(1), I(5), S("x")}), "    1x");
    EXPECT_EQ(format("{:{}.{}f}", {F(3.14159f), I(8), I(2)}), "    3.14");
    EXPECT_EQ(format("{0:{1}}", {I(7), I(3)}), "  7");
    // f"{x!r:>5}" is rewritten as "{!r:>5}".format(x).
    EXPECT_EQ(format("{!r:>5}", {S("a")}), "  'a'");
    // The format string is counted in the 2, and nullptr stands for no keywords. The result takes
    // the type of the format string.
    vx_obj_t b_args[] = {bytes_obj("<{}>"), I(1)};
    vx_obj_t b = vx_obj_str_format(2, b_args, nullptr);
    EXPECT_TRUE(vx_obj_is_type(b, &vx_type_bytes));
    EXPECT_EQ(text_of(b), "b'<1>'");
}

TEST_F(Format, FormatErrors) {
    struct {
        const char *fmt;
        const char *want;
    } cases[] = {
        {"{0}{}", "ValueError: can't switch from manual field speci" "fication to automatic field numbering"},
        {"{}{0}", "ValueError: can't switch from automatic field numbering to manual field speci" "fication"},
        {"{a.b}", "NotImplementedError: attributes not supported"},
        {"{0[1]}", "NotImplementedError: attributes not supported"},
        {"{5}", "IndexError: tuple index out of range"},
        {"{}{}{}{}{}", "IndexError: tuple index out of range"},
        {"}", "ValueError: unmatched '}' in format"},
        {"a}b", "ValueError: unmatched '}' in format"},
        {"{", "ValueError: unmatched '{' in format"},
        {"{0", "ValueError: unmatched '{' in format"},
        {"{:>5", "ValueError: unmatched '{' in format"},
        {"{!x}", "ValueError: bad conversion specifier"},
        {"{!}", "ValueError: bad conversion specifier"},
        {"{!r x}", "ValueError: expected ':' after format specifier"},
        {"{:s}", "ValueError: unknown format code 's' for object of type 'int'"},
        {"{1:=5}", "ValueError: '=' alignment not allowed in string format specifier"},
        {"{1:+s}", "ValueError: sign not allowed in string format specifier"},
        {"{:+c}", "ValueError: sign not allowed with integer format specifier 'c'"},
        {"{2:d}", "ValueError: unknown format code 'd' for object of type 'float'"},
        {"{:z}", "ValueError: invalid format specifier"},
        {"{:5x5}", "ValueError: invalid format specifier"},
        {"{:.}", "ValueError: invalid format specifier"},
        {"{3:c}", "OverflowError: char not in range(0x110000)"},
    };
    for (auto &c : cases) {
        vx_obj_t arg1 = str_obj("s");
        // Fields pick the type they need by index: 0 is an int, 1 a str, 2 a float and 3 a code
        // point just past the valid range. With four values, both "{5}" and a fifth automatic
        // field run off the end.
        EXPECT_EQ(format(c.fmt, {I(1), arg1, F(1.5f), I(0x110000)}, {{"a", I(1)}}), c.want) << c.fmt;
    }
    EXPECT_EQ(format("{missing}", {}), exception_text(catch_raise([] {
        vx_raise_type_arg(&vx_type_KeyError, S("missing"));
    })));
}
