// Floats and complex numbers: the text they print as (shortest round trip in
// the stored form), the e/f/g formatter, the number parsers, floor division
// and modulo, powers, and complex arithmetic and printing.
#include <cmath>
#include <random>

#include "tests/unit/numbers_support.h"

// Checks float and complex behaviour mostly by its printed text, and by bit pattern or tolerance
// where text would hide a difference. Values usually go through vx_obj_new_float first, so the
// expected text belongs to the stored word and can differ from the C float that went in. The
// formatter, vx_parse_float_internal and vx_decimal_exp are also called directly on plain floats,
// where no such loss occurs. Random tests use fixed seeds, so a failure repeats on the next run.
class Float : public VmTest {};

static std::string str_of_float(float f) {
    return text_of(vx_obj_new_float(f), PRINT_STR);
}

static vx_obj_t parse_decimal(const char *s, bool imag = false, bool force = false) {
    return vx_parse_num_decimal(s, strlen(s), imag, force, nullptr);
}

// Copies the bytes because reading a float through an integer pointer breaks the aliasing rules.
// Comparing bits also tells -0.0 from 0.0 and shows an error in the last place.
static uint32_t bits_of(float f) {
    uint32_t b;
    memcpy(&b, &f, sizeof(b));
    return b;
}

TEST_F(Float, PrintsShortestRoundTrip) {
    // The expected text is that of the value after storage. For example, 1e-44f is 7 times the
    // smallest subnormal (about 1.4013e-45), but comes back as 5 times it and prints as
    // 7.00649e-45.
    struct {
        float value;
        const char *want;
    } cases[] = {
        {0.1f, "0.1"},
        {-0.0f, "-0.0"},
        {0.0f, "0.0"},
        {1.0f, "1.0"},
        {1e15f, "1000000000000000.0"},
        {1e16f, "1e+16"},
        {1e20f, "1e+20"},
        {1.0f / 3.0f, "0.3333333"},
        {2.0f / 3.0f, "0.6666666"},
        {-1.5f, "-1.5"},
        {0.0001f, "0.0001"},
        {0.00001f, "1e-05"},
        {123456.789f, "123456.8"},
        {3.4028235e38f, "3.402823e+38"},
        {1.17549435e-38f, "1.1754948e-38"},
        // The word can't hold the smallest subnormal: its only bit is a tag bit.
        {1e-45f, "0.0"},
        {1e-44f, "7.00649e-45"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
        {NAN, "nan"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(str_of_float(c.value), c.want);
    }
}

// Values the word holds exactly (dyadic fractions with short expansions,
// integers) print as their exact decimal text; short decimals print as typed.
TEST_F(Float, ShortValuesRoundTripAsWritten) {
    const char *texts[] = {"0.5", "0.25", "0.125", "0.0625", "1024.75", "3.0", "123456.0", "0.0078125", "65536.0",
        "4194304.0", "-2.75", "2.5", "3.14", "123.456", "6.02e+23", "1e-10", "9.99e-05", "0.001", "100.0", "1.5e+30",
        "1234567.0", "0.3"};
    for (const char *t : texts) {
        vx_obj_t f = parse_decimal(t);
        EXPECT_EQ(text_of(f, PRINT_STR), t);
    }
}

// Any float, printed and read back, gives the same word again.
TEST_F(Float, EveryTextReadsBackToTheSameWord) {
    std::mt19937 rng(12345);
    for (int i = 0; i < 20000; i++) {
        // Clearing the top bit leaves non-negative values, subnormals and zero among them.
        uint32_t bits = rng() & 0x7fffffffu;
        // An exponent field of all ones means infinity or NaN, which have no digits to count.
        if ((bits >> 23) == 0xff) {
            continue;
        }
        float f;
        memcpy(&f, &bits, sizeof(f));
        vx_obj_t word = vx_obj_new_float(f);
        std::string text = text_of(word, PRINT_STR);
        vx_obj_t back = parse_decimal(text.c_str());
        // Compares the object words themselves and not the numbers they stand for, so a difference
        // of one stored bit fails. The assertion stops at the first bad value and shows its text.
        ASSERT_EQ(back, word) << text;
        // At most nine significant digits.
        std::string digits;
        // Digits of the exponent don't count. Without an 'e', find returns npos and substr takes
        // the whole text.
        for (char c : text.substr(0, text.find('e'))) {
            if (c >= '0' && c <= '9') {
                digits += c;
            }
        }
        // Zeros at both ends only place the decimal point: "1000000000000000.0" has one
        // significant digit. For zero itself the first erase removes everything, and in the second
        // npos + 1 wraps to 0, which is a valid position in an empty string.
        digits.erase(0, digits.find_first_not_of('0'));
        digits.erase(digits.find_last_not_of('0') + 1);
        EXPECT_LE(digits.size(), 9u) << text;
    }
}

TEST_F(Float, FormatsEFG) {
    // A precision of -1 asks for the default of six, and a sign of 0 shows a sign for negative
    // numbers alone. Rounding may carry into a new digit (999.999 at two places gives 1000.00),
    // and 'g' drops trailing zeros, so 0.099999999 at two digits becomes 0.1.
    struct {
        float value;
        char fmt;
        int prec;
        char sign;
        const char *want;
    } cases[] = {
        {3.14159f, 'f', 2, 0, "3.14"},
        {-3.14159f, 'f', 2, 0, "-3.14"},
        {999.999f, 'f', 2, 0, "1000.00"},
        {0.5f, 'f', -1, 0, "0.500000"},
        {0.001234f, 'f', -1, 0, "0.001234"},
        {0.0f, 'f', 3, '+', "+0.000"},
        {1e30f, 'f', -1, 0, "1e+30"}, // too wide for fixed notation
        {2.5f, 'f', 0, 0, "3"},
        {1.0f, 'e', -1, 0, "1.000000e+00"},
        {123456.0f, 'E', 2, 0, "1.23E+05"},
        {0.000123f, 'e', 3, ' ', " 1.230e-04"},
        {1e-45f, 'e', 2, 0, "1.40e-45"},
        {1.0f, 'e', 30, 0, "1.00000000000000000000000000e+00"}, // zeros only as far as the room allows
        {100000.0f, 'g', -1, 0, "100000"},
        {1e6f, 'g', -1, 0, "1e+06"},
        {1234567.0f, 'g', -1, 0, "1.23457e+06"},
        {1234.0f, 'g', 3, 0, "1.23e+03"},
        {0.099999999f, 'g', 2, 0, "0.1"},
        {0.5f, 'g', 0, 0, "0.5"},
        {INFINITY, 'F', 2, '+', "+INF"},
        {NAN, 'g', -1, '+', "+nan"},
        {-NAN, 'e', -1, 0, "nan"},
    };
    for (auto &c : cases) {
        char buf[36];
        // Size 33 leaves 32 characters and the terminator. One digit, the point, 30 zeros and
        // "e+00" would take 36, which is why the 30-place case comes out with fewer zeros.
        int n = vx_format_float(c.value, buf, 33, c.fmt, c.prec, c.sign);
        EXPECT_EQ(std::string(buf), c.want) << c.value << " " << c.fmt << c.prec;
        EXPECT_EQ((size_t)n, strlen(buf));
    }
    // Small buffers are never overrun: the text is cut to fit.
    for (size_t size = 1; size <= 12; size++) {
        // The values cover both signs, large and small exponents and infinity, so the cut can fall
        // in a sign, a mantissa, an exponent or a word.
        for (float v : {123456.0f, -0.000123f, 1e30f, -INFINITY, 3.0f}) {
            for (char fmt : {'e', 'f', 'g'}) {
                for (int prec : {-1, 0, 3, 20, 99}) {
                    // Allocated at exactly the size passed on, so that a write past the end leaves
                    // the block and a memory checker can see it.
                    char *small = new char[size];
                    int n = vx_format_float(v, small, size, fmt, prec, '+');
                    // The length excludes the terminator, so it must stay below the size. At size
                    // 1 this leaves just the empty string.
                    EXPECT_LT((size_t)n, size);
                    EXPECT_EQ(strlen(small), (size_t)n);
                    delete[] small;
                }
            }
        }
    }
}

TEST_F(Float, Parsing) {
    vx_obj_t float_type = type_obj(vx_type_float);
    EXPECT_EQ(text_of(call(float_type, {str_obj("  -Inf ")})), "-inf");
    EXPECT_EQ(text_of(call(float_type, {str_obj("nan")})), "nan");
    EXPECT_EQ(text_of(call(float_type, {str_obj("-infinity")})), "-inf");
    EXPECT_EQ(text_of(call(float_type, {str_obj("1_000.5")})), "1000.5");
    EXPECT_EQ(text_of(call(float_type, {bytes_obj("+1E+2")})), "100.0");
    EXPECT_EQ(text_of(call(float_type, {str_obj(".5")})), "0.5");
    EXPECT_EQ(text_of(call(float_type, {str_obj("5.")})), "5.0");
    EXPECT_EQ(text_of(call(float_type, {})), "0.0");
    // 1099511627776 is 2**40, which a float holds exactly, yet the printed text stops at seven
    // significant digits because those are enough to read the stored word back.
    EXPECT_EQ(text_of(call(float_type, {num("1099511627776")})), "1099512000000.0");
    // Spaces are accepted around the number but not inside it. A lone "j" fails here although
    // complex() takes it as 1j.
    for (const char *bad : {"1e", "1e+", "", ".", "1.2.3", "1 2", "j", "infx", "--1"}) {
        EXPECT_EQ(raised([&] { call(float_type, {str_obj(bad)}); }), "ValueError: invalid syntax for number") << bad;
    }
    EXPECT_EQ(raised([&] { call(float_type, {vx_const_none}); }), "TypeError: can't convert NoneType to float");

    // Correctly rounded where one scaling suffices, and the range ends.
    float f;
    // These calls pass the text length explicitly and get a plain float back through the pointer,
    // so all 32 bits can be checked.
    vx_parse_float_internal("0.1", 3, &f);
    EXPECT_EQ(bits_of(f), 0x3dcccccdu);
    vx_parse_float_internal("3.4028235e38", 12, &f);
    EXPECT_EQ(bits_of(f), 0x7f7fffffu);
    vx_parse_float_internal("1e39", 4, &f);
    EXPECT_TRUE(std::isinf(f));
    // The smallest subnormal has the bit pattern 1. It survives here because the result is never
    // put into an object word, whereas printing 1e-45f through one gives 0.0.
    vx_parse_float_internal("1e-45", 5, &f);
    EXPECT_EQ(bits_of(f), 1u);
    // 1e-46 is less than half of the smallest subnormal, so it rounds to zero.
    vx_parse_float_internal("1e-46", 5, &f);
    EXPECT_EQ(f, 0.0f);
    vx_parse_float_internal("1e400", 5, &f);
    EXPECT_TRUE(std::isinf(f));
    // Trailing zeros are free; digits past the mantissa's capacity only scale.
    vx_parse_float_internal("1000000000000000000000000000000.000000", 38, &f);
    EXPECT_EQ(f, 1e30f);
    vx_parse_float_internal("0.000000000000000000000000000001", 32, &f);
    EXPECT_EQ(f, 1e-30f);
    vx_parse_float_internal("12345678901234567890", 20, &f);
    // Floats near 1.2e19 are 2**40, about 1.1e12, apart, so the tolerance allows an error of one
    // step but not of two.
    EXPECT_NEAR(f, 1.2345679e19f, 2e12f);
    // The exponent comes first: -3 with 1500 means 1500 * 10^-3 = 1.5. A zero exponent or a zero
    // value gives the value back unchanged.
    EXPECT_EQ(vx_decimal_exp(0, 7.0f), 7.0f);
    EXPECT_EQ(vx_decimal_exp(-3, 1500.0f), 1.5f);
    EXPECT_EQ(vx_decimal_exp(5, 0.0f), 0.0f);
}

TEST_F(Float, FloorDivisionAndModulo) {
    auto f = [](float v) { return vx_obj_new_float(v); };
    // The quotient rounds towards minus infinity and the remainder takes the divisor's sign. -7 /
    // 2 is -3.5, so the quotient is -4 and the remainder -7 - (-4 * 2) = 1. A zero remainder takes
    // that sign too, hence -0.0 for 0 modulo -2.
    struct {
        vx_binary_op_t op;
        vx_obj_t a, b;
        const char *want;
    } cases[] = {
        {VX_BINARY_OP_FLOOR_DIVIDE, f(-7), VX_OBJ_NEW_SMALL_INT(2), "-4.0"},
        {VX_BINARY_OP_MODULO, f(-7), VX_OBJ_NEW_SMALL_INT(2), "1.0"},
        {VX_BINARY_OP_MODULO, f(7), VX_OBJ_NEW_SMALL_INT(-2), "-1.0"},
        {VX_BINARY_OP_MODULO, f(0), VX_OBJ_NEW_SMALL_INT(-2), "-0.0"},
        {VX_BINARY_OP_FLOOR_DIVIDE, f(0), f(-2), "-0.0"},
        {VX_BINARY_OP_DIVMOD, f(7.5f), VX_OBJ_NEW_SMALL_INT(2), "(3.0, 1.5)"},
        {VX_BINARY_OP_DIVMOD, VX_OBJ_NEW_SMALL_INT(-7), f(2), "(-4.0, 1.0)"},
        {VX_BINARY_OP_INPLACE_FLOOR_DIVIDE, f(7.5f), f(-2), "-4.0"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(text_of(binop(c.op, c.a, c.b)), c.want);
    }
    // The divisor is an integer zero, so the check must also work on an operand converted to
    // float.
    for (auto op : {VX_BINARY_OP_FLOOR_DIVIDE, VX_BINARY_OP_MODULO, VX_BINARY_OP_DIVMOD, VX_BINARY_OP_TRUE_DIVIDE}) {
        EXPECT_EQ(raised([&] { binop(op, f(1), VX_OBJ_NEW_SMALL_INT(0)); }), "ZeroDivisionError: division by zero");
    }
}

TEST_F(Float, Powers) {
    // A negative base with a fractional exponent gives the principal complex root: 2 at an angle
    // of 60 degrees, or 1 + 1.732j. The type is asserted first because the two parts are read from
    // the result as a complex object.
    vx_obj_t r = binop(VX_BINARY_OP_POWER, vx_obj_new_float(-8), vx_obj_new_float(1.0f / 3));
    ASSERT_TRUE(vx_obj_is_type(r, &vx_type_complex));
    float re, im;
    vx_obj_complex_get(r, &re, &im);
    EXPECT_NEAR(re, 1.0f, 1e-5f);
    EXPECT_NEAR(im, 1.7320508f, 1e-5f);
    EXPECT_EQ(raised([] { binop(VX_BINARY_OP_POWER, vx_obj_new_float(0), VX_OBJ_NEW_SMALL_INT(-1)); }),
        "ZeroDivisionError: division by zero");
    // Zero to a finite negative power raises, but zero to minus infinity is inf.
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_POWER, vx_obj_new_float(0), vx_obj_new_float(-INFINITY))), "inf");
    // A whole-number exponent keeps a negative base real, and so does NaN in the next case.
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_POWER, vx_obj_new_float(-2), VX_OBJ_NEW_SMALL_INT(3))), "-8.0");
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_POWER, vx_obj_new_float(-2), vx_obj_new_float(NAN))), "nan");
    EXPECT_NEAR(vx_obj_get_float(binop(VX_BINARY_OP_POWER, VX_OBJ_NEW_SMALL_INT(2), vx_obj_new_float(0.5f))),
        1.4142135f, 1e-6f);
}

TEST_F(Float, ComplexNumbers) {
    vx_obj_t complex_type = type_obj(vx_type_complex);
    EXPECT_EQ(text_of(call(complex_type, {str_obj("1+2j")})), "(1+2j)");
    EXPECT_EQ(text_of(call(complex_type, {str_obj("j")})), "1j");
    EXPECT_EQ(text_of(call(complex_type, {str_obj(" -1.5e3-2.5J ")})), "(-1500-2.5j)");
    EXPECT_EQ(text_of(call(complex_type, {str_obj("2")})), "(2+0j)");
    // A bare j after a sign counts as one, so "1-j" has the imaginary part -1.
    EXPECT_EQ(text_of(call(complex_type, {str_obj("1-j")})), "(1-1j)");
    EXPECT_EQ(text_of(call(complex_type, {str_obj("nanj")})), "nanj");
    // Two real parts, two imaginary parts, trailing text, a sign alone and a space inside the
    // number are all rejected.
    for (const char *bad : {"1+2", "1+2jx", "1j+2j", "+", "1 +2j"}) {
        EXPECT_EQ(raised([&] { call(complex_type, {str_obj(bad)}); }), "ValueError: invalid syntax for number") << bad;
    }
    EXPECT_EQ(text_of(call(complex_type, {VX_OBJ_NEW_SMALL_INT(0), VX_OBJ_NEW_SMALL_INT(3)})), "3j");
    // A negative zero real part is left out of the text just as a positive one is.
    EXPECT_EQ(text_of(call(complex_type, {vx_obj_new_float(-0.0f), VX_OBJ_NEW_SMALL_INT(3)})), "3j");
    EXPECT_EQ(text_of(call(complex_type, {VX_OBJ_NEW_SMALL_INT(1), vx_obj_new_float(-2)})), "(1-2j)");
    EXPECT_EQ(text_of(call(complex_type, {VX_OBJ_NEW_SMALL_INT(1), vx_obj_new_float(NAN)})), "(1+nanj)");
    vx_obj_t j = vx_obj_new_complex(0, 1);
    // The second argument is multiplied by j and added to the first, even when it is complex: j +
    // j * j = -1 + 1j.
    EXPECT_EQ(text_of(call(complex_type, {j, j})), "(-1+1j)");
    // A single complex argument comes back as the same object, not as a copy.
    EXPECT_EQ(call(complex_type, {j}), j);
    EXPECT_EQ(text_of(call(complex_type, {})), "0j");
    EXPECT_EQ(text_of(vx_load_attr(vx_obj_new_complex(1, 2), VX_QSTR_imag)), "2.0");
    EXPECT_EQ(text_of(vx_load_attr(vx_obj_new_complex(1, 2), VX_QSTR_real)), "1.0");

    vx_obj_t a = vx_obj_new_complex(1, 2);
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_MULTIPLY, a, vx_obj_new_complex(3, -1))), "(5+5j)");
    // Multiplying by the conjugate gives (1+2j)(1-1j) / 2 = (3+1j) / 2 = 1.5+0.5j. The next case
    // has a divisor with no real part.
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_TRUE_DIVIDE, a, vx_obj_new_complex(1, 1))), "(1.5+0.5j)");
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_TRUE_DIVIDE, a, vx_obj_new_complex(0, 2))), "(1-0.5j)");
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_TRUE_DIVIDE, a, VX_OBJ_NEW_SMALL_INT(2))), "(0.5+1j)");
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_SUBTRACT, VX_OBJ_NEW_SMALL_INT(1), a)), "-2j");
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_ADD, vx_obj_new_float(0.5f), a)), "(1.5+2j)");
    EXPECT_EQ(text_of(vx_unary_op(VX_UNARY_OP_ABS, vx_obj_new_complex(3, 4))), "5.0");
    EXPECT_EQ(text_of(vx_unary_op(VX_UNARY_OP_NEGATIVE, a)), "(-1-2j)");
    EXPECT_TRUE(vx_obj_equal(vx_obj_new_complex(2, 0), VX_OBJ_NEW_SMALL_INT(2)));
    EXPECT_FALSE(vx_obj_is_true(vx_obj_new_complex(0, 0)));
    EXPECT_EQ(raised([&] { binop(VX_BINARY_OP_TRUE_DIVIDE, a, vx_obj_new_complex(0, 0)); }),
        "ZeroDivisionError: complex divide by zero");
    EXPECT_EQ(raised([&] { binop(VX_BINARY_OP_FLOOR_DIVIDE, j, VX_OBJ_NEW_SMALL_INT(1)); }),
        "TypeError: can't truncate-divide a complex number");

    vx_obj_t zero = vx_obj_new_complex(0, 0);
    // Zero to the power zero is one, and a positive real exponent gives zero. A negative exponent
    // or one with an imaginary part raises.
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_POWER, zero, VX_OBJ_NEW_SMALL_INT(0))), "(1+0j)");
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_POWER, zero, vx_obj_new_float(2))), "0j");
    for (vx_obj_t e : {VX_OBJ_NEW_SMALL_INT(-1), j}) {
        EXPECT_EQ(raised([&] { binop(VX_BINARY_OP_POWER, zero, e); }), "ZeroDivisionError: 0.0 to a complex power");
    }
    vx_obj_t sq = binop(VX_BINARY_OP_POWER, j, VX_OBJ_NEW_SMALL_INT(2));
    float re, im;
    vx_obj_complex_get(sq, &re, &im);
    // Compared within a tolerance and not as text, so a small rounding residue in either part is
    // accepted.
    EXPECT_NEAR(re, -1.0f, 1e-6f);
    EXPECT_NEAR(im, 0.0f, 1e-6f);
}

// x * 10^e as the exponent field plus a power of five: the in-place scaling
// and the table of exact powers give what ldexpf and powf give, for normal,
// subnormal and huge x, across the whole range of decimal exponents.
TEST_F(Float, DecimalExpMatchesLibraryScaling) {
    // Uses 10^e = 2^e * 5^e: for e = -3, x is scaled by 1/8 and then divided by 125. The order
    // matters for a bitwise match, because scaling first may already round a subnormal or
    // overflow.
    auto reference = [](int e, float x) {
        if (x == 0 || e == 0) {
            return x;
        }
        x = ldexpf(x, e);
        // The powers up to 5^10 = 9765625 lie below 2^24 and are exact as floats, so the division
        // rounds once. 5^11 needs more bits than a float has, and from there powf is used.
        if (e < 0 && e >= -10) {
            static const float pow5[] = {1.0f, 5.0f, 25.0f, 125.0f, 625.0f, 3125.0f, 15625.0f, 78125.0f,
                390625.0f, 1953125.0f, 9765625.0f};
            return x / pow5[-e];
        }
        return x * powf(5.0f, (float)e);
    };
    std::mt19937 rng(7);
    size_t checked = 0;
    for (int round = 0; round < 20000; round++) {
        uint32_t bits = rng();
        if (round % 4 == 0) {
            bits &= 0x807fffffu;  // subnormal
        } else if (round % 4 == 1) {
            // Keeps the random sign and mantissa and sets an exponent field from 1 to 254. The
            // other two rounds in four use the raw bits, which can be infinity or NaN and are then
            // skipped.
            bits = (bits & 0x807fffffu) | (uint32_t)(1 + rng() % 254) << 23;  // any normal exponent
        }
        float x;
        memcpy(&x, &bits, sizeof(x));
        if (std::isnan(x) || std::isinf(x)) {
            continue;
        }
        // Random steps of one to three vary which exponents are tried. Even with steps of three, a
        // value gets 41 of them.
        for (int e = -60; e <= 60; e += 1 + (int)(rng() % 3)) {
            float want = reference(e, x);
            float got = vx_decimal_exp(e, x);
            // Compares bytes, since == would accept 0.0 for -0.0.
            ASSERT_EQ(memcmp(&want, &got, sizeof(float)), 0) << "x " << x << " e " << e;
            checked++;
        }
    }
    // Fails if the skips above ever leave too few comparisons for the test to mean anything.
    EXPECT_GT(checked, 500000u);
}
