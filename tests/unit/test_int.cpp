// Integers through the object API: promotion to big integers and back,
// Python's signs for floor division, shifts and bit operations across the
// small/big boundary, the constructor, to_bytes/from_bytes, formatting and
// hashing (including floats equal to big integers).
#include <cmath>

#include "tests/unit/numbers_support.h"
#include "py/objtype.h"

// Builds integer operands from decimal or hex text, runs them through the same entry points the
// interpreter uses, and compares the outcome as text or as an object word. Small results are
// compared directly with VX_OBJ_NEW_SMALL_INT, which also proves that the result was normalised;
// big ones go through text_of, since two equal big integers can be separate objects. Expected
// failures are run inside raised, which gives the exception as "Type: message", or an empty string
// when nothing was raised. 1099511627776, which is 2**40, is the usual big operand because it fits
// neither a small integer nor a 32-bit word.
class Int : public VmTest {};

// The small range is -2**30 to 2**30 - 1, so each result here sits just inside or just outside it.
TEST_F(Int, PromotionAndNormalisation) {
    vx_obj_t two = VX_OBJ_NEW_SMALL_INT(2);
    vx_obj_t big = binop(VX_BINARY_OP_POWER, two, VX_OBJ_NEW_SMALL_INT(30));
    EXPECT_TRUE(vx_obj_is_type(big, &vx_type_int));
    EXPECT_EQ(text_of(big), "1073741824");
    // Taking 1 from 2**30 gives the largest small value, so the result must drop back to the small
    // form. Code that tests for small integers by tag relies on that.
    vx_obj_t small = binop(VX_BINARY_OP_SUBTRACT, big, VX_OBJ_NEW_SMALL_INT(1));
    EXPECT_TRUE(vx_obj_is_small_int(small));
    EXPECT_EQ(VX_OBJ_SMALL_INT_VALUE(small), 1073741823);
    // A big dividend does not imply a big quotient: 2**40 // 2**20 is 2**20, which must come back
    // small.
    vx_obj_t q = binop(VX_BINARY_OP_FLOOR_DIVIDE, num("1099511627776"), num("1048576"));
    EXPECT_TRUE(vx_obj_is_small_int(q));
    EXPECT_EQ(VX_OBJ_SMALL_INT_VALUE(q), 1048576);
    // Every way out of the small range.
    vx_obj_t min = VX_OBJ_NEW_SMALL_INT(VX_SMALL_INT_MIN);
    // The range has one more negative value than positive, so negating the minimum by any route
    // gives 2**30, which needs a big integer.
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_MULTIPLY, min, VX_OBJ_NEW_SMALL_INT(-1))), "1073741824");
    EXPECT_EQ(text_of(vx_unary_op(VX_UNARY_OP_NEGATIVE, min)), "1073741824");
    EXPECT_EQ(text_of(vx_unary_op(VX_UNARY_OP_ABS, min)), "1073741824");
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_FLOOR_DIVIDE, min, VX_OBJ_NEW_SMALL_INT(-1))), "1073741824");
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_LSHIFT, VX_OBJ_NEW_SMALL_INT(-1), VX_OBJ_NEW_SMALL_INT(31))), "-2147483648");
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_LSHIFT, VX_OBJ_NEW_SMALL_INT(1), VX_OBJ_NEW_SMALL_INT(40))),
        "1099511627776");
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_POWER, num("1099511627776"), two)), "1208925819614629174706176");
    // Written as a subtraction because 9223372036854775808 alone does not fit a long long literal.
    EXPECT_EQ(text_of(vx_obj_new_int_from_ll(-9223372036854775807LL - 1)), "-9223372036854775808");
    EXPECT_EQ(text_of(vx_obj_new_int_from_ull(18446744073709551615ULL)), "18446744073709551615");
    // The top bit is set, so passing this through a signed 32-bit word would print a negative
    // number.
    EXPECT_EQ(text_of(vx_obj_new_int_from_uint(0x80000000u)), "2147483648");
}

TEST_F(Int, FloorDivisionAndModuloSigns) {
    struct {
        const char *a, *b, *q, *r;
    } cases[] = {
        {"-7", "2", "-4", "1"},
        {"7", "-2", "-4", "-1"},
        {"-1099511627776", "3", "-366503875926", "2"},
        {"1099511627776", "-3", "-366503875926", "-2"},
        {"-1099511627776", "-1099511627775", "1", "-1"},
    };
    // Each row satisfies a == q * b + r, with r taking the sign of the divisor. For -7 and 2,
    // truncation would give -3 and -1, but flooring gives -4 and 1, and -4 * 2 + 1 is -7. DIVMOD
    // must agree with the two separate operations.
    for (auto &c : cases) {
        EXPECT_EQ(text_of(binop(VX_BINARY_OP_FLOOR_DIVIDE, num(c.a), num(c.b))), c.q);
        EXPECT_EQ(text_of(binop(VX_BINARY_OP_MODULO, num(c.a), num(c.b))), c.r);
        EXPECT_EQ(text_of(binop(VX_BINARY_OP_DIVMOD, num(c.a), num(c.b))), std::string("(") + c.q + ", " + c.r + ")");
    }
    // One small and one big dividend, as the zero check has to hold on both paths.
    for (const char *a : {"5", "1099511627776"}) {
        for (auto op : {VX_BINARY_OP_FLOOR_DIVIDE, VX_BINARY_OP_MODULO, VX_BINARY_OP_DIVMOD, VX_BINARY_OP_TRUE_DIVIDE}) {
            EXPECT_EQ(raised([&] { binop(op, num(a), VX_OBJ_NEW_SMALL_INT(0)); }),
                "ZeroDivisionError: division by zero");
        }
    }
    // True division and negative powers give floats.
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_TRUE_DIVIDE, num("1099511627776"), num("4"))), "274878000000.0");
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_POWER, VX_OBJ_NEW_SMALL_INT(2), VX_OBJ_NEW_SMALL_INT(-1))), "0.5");
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_POWER, num("1099511627776"), VX_OBJ_NEW_SMALL_INT(-1))), "9.09495e-13");
}

TEST_F(Int, ShiftsAndBitOperations) {
    // A right shift floors, so a negative value settles at -1 and not 0. The count of 100 exceeds
    // the machine word, where a plain C shift would be undefined.
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_RSHIFT, VX_OBJ_NEW_SMALL_INT(-1), VX_OBJ_NEW_SMALL_INT(100))), "-1");
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_RSHIFT, num("-1099511627776"), VX_OBJ_NEW_SMALL_INT(100))), "-1");
    for (const char *a : {"1", "1099511627776"}) {
        // The in-place form must reject a negative count just as the plain one does.
        for (auto op : {VX_BINARY_OP_LSHIFT, VX_BINARY_OP_RSHIFT, VX_BINARY_OP_INPLACE_LSHIFT}) {
            EXPECT_EQ(raised([&] { binop(op, num(a), VX_OBJ_NEW_SMALL_INT(-1)); }),
                "ValueError: negative shift count");
        }
    }
    // The value being shifted may be big, but the count has to fit a machine word.
    EXPECT_EQ(raised([&] { binop(VX_BINARY_OP_LSHIFT, num("1099511627776"), num("1099511627776")); }),
        "OverflowError: overflow converting long int to machine word");
    // Negative big integers act as two's complement with endless sign bits. -2**40 has 40 zero
    // bits at the bottom, so masking with 0xff leaves 0, and setting bit 0 adds exactly 1.
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_AND, num("-1099511627776"), VX_OBJ_NEW_SMALL_INT(0xff))), "0");
    EXPECT_EQ(text_of(vx_unary_op(VX_UNARY_OP_INVERT, num("1099511627776"))), "-1099511627777");
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_OR, num("-1099511627776"), VX_OBJ_NEW_SMALL_INT(1))), "-1099511627775");
    // XOR with -1 flips every bit, which equals ~x, or -x - 1: here 2**40 - 1.
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_XOR, num("-1099511627776"), num("-1"))), "1099511627775");
    // True and False count as 1 and 0.
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_ADD, num("1099511627776"), vx_const_true)), "1099511627777");
    // With the bool on the left, dispatch starts from its type and must still reach big integer
    // arithmetic.
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_MULTIPLY, vx_const_true, num("1099511627776"))), "1099511627776");
}

TEST_F(Int, MixedWithFloatsAndComparisons) {
    vx_obj_t big = num("1099511627776");
    // Single-precision floats near 2**40 are 131072 apart, so the added 0.5 vanishes; the printed
    // text is rounded further.
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_ADD, big, vx_obj_new_float(0.5f))), "1099512000000.0");
    // 2**40 is exact as a float, and equality has to hold whichever operand comes first.
    EXPECT_TRUE(vx_obj_equal(big, vx_obj_new_float(1099511627776.0f)));
    EXPECT_TRUE(vx_obj_equal(vx_obj_new_float(1099511627776.0f), big));
    EXPECT_FALSE(vx_obj_equal(big, VX_OBJ_NEW_SMALL_INT(5)));
    EXPECT_FALSE(vx_obj_equal(VX_OBJ_NEW_SMALL_INT(5), big));
    EXPECT_TRUE(vx_obj_equal(big, num("0x10000000000")));
    // Comparisons return the shared True and False objects, so comparing the object words is
    // enough.
    EXPECT_EQ(binop(VX_BINARY_OP_LESS, num("-1099511627776"), VX_OBJ_NEW_SMALL_INT(0)), vx_const_true);
    EXPECT_EQ(binop(VX_BINARY_OP_MORE_EQUAL, VX_OBJ_NEW_SMALL_INT(0), big), vx_const_false);
    EXPECT_EQ(text_of(binop(VX_BINARY_OP_MULTIPLY, big, vx_obj_new_complex(0, 1))), "1099512000000j");
    EXPECT_EQ(raised([&] { binop(VX_BINARY_OP_ADD, big, vx_const_none); }),
        "TypeError: unsupported types for __add__: 'int', 'NoneType'");
}

TEST_F(Int, Constructor) {
    vx_obj_t int_type = type_obj(vx_type_int);
    EXPECT_EQ(call(int_type, {}), VX_OBJ_NEW_SMALL_INT(0));
    EXPECT_EQ(call(int_type, {str_obj("  12_3 ")}), VX_OBJ_NEW_SMALL_INT(123));
    // Base 36 uses the digits 0-9 and then the letters, so z is 35. That is also why base 37 is
    // refused below.
    EXPECT_EQ(call(int_type, {str_obj("z"), VX_OBJ_NEW_SMALL_INT(36)}), VX_OBJ_NEW_SMALL_INT(35));
    EXPECT_EQ(call(int_type, {bytes_obj("-42")}), VX_OBJ_NEW_SMALL_INT(-42));
    EXPECT_EQ(call(int_type, {vx_const_true}), VX_OBJ_NEW_SMALL_INT(1));
    // Conversion from float truncates towards zero; flooring would give -4.
    EXPECT_EQ(call(int_type, {vx_obj_new_float(-3.9f)}), VX_OBJ_NEW_SMALL_INT(-3));
    // The float word keeps all but the two lowest mantissa bits, which read
    // back as a copy of the two above them.
    EXPECT_EQ(text_of(call(int_type, {vx_obj_new_float(1e20f)})), "100000028392366800896");
    // Far beyond 64 bits, so the digits must accumulate in a big integer and the sign must
    // survive.
    EXPECT_EQ(text_of(call(int_type, {str_obj("-123456789012345678901234567890")})), "-123456789012345678901234567890");
    EXPECT_EQ(raised([&] { call(int_type, {vx_obj_new_float(NAN)}); }), "ValueError: can't convert NaN to int");
    EXPECT_EQ(raised([&] { call(int_type, {vx_obj_new_float(-INFINITY)}); }),
        "OverflowError: can't convert inf to int");
    EXPECT_EQ(raised([&] { call(int_type, {str_obj("12a")}); }),
        "ValueError: invalid syntax for integer with base 10");
    EXPECT_EQ(raised([&] { call(int_type, {vx_const_none}); }), "TypeError: can't convert NoneType to int");
    EXPECT_EQ(raised([&] { call(int_type, {str_obj("1"), VX_OBJ_NEW_SMALL_INT(37)}); }),
        "ValueError: base must be 2-36");
}

TEST_F(Int, ParsingInEveryBase) {
    struct {
        const char *text;
        int base;
        const char *want;
    } cases[] = {
        {"0x1f", 0, "31"},
        {"0x1f", 16, "31"},
        {"0x1f", 10, "ValueError: invalid syntax for integer with base 10"},
        {"0b101", 0, "5"},
        {"-0O17", 0, "-15"},
        {"0b1", 16, "177"},
        {"00", 0, "0"},
        {"0", 0, "0"},
        {"012", 0, "ValueError: invalid syntax for integer with base 0"},
        {"0x", 16, "ValueError: invalid syntax for integer with base 16"},
        {"", 10, "ValueError: invalid syntax for integer with base 10"},
        {"  -  1", 10, "ValueError: invalid syntax for integer with base 10"},
        {"\t+7\n", 10, "7"},
        {"1073741823", 10, "1073741823"},
        {"-1073741824", 10, "-1073741824"},
        {"1073741824", 10, "1073741824"},
        {"zzzzzzzzzzzzzzzz", 36, "7958661109946400884391935"},
        {"1_0000_0000_0000_0000", 16, "18446744073709551616"},
        {"123456789012345678901234567890 x", 10, "ValueError: invalid syntax for integer with base 10"},
    };
    // result_text gives either the number or the exception text, so good and bad inputs share one
    // table. A prefix counts only when it suits the base: "0b1" in base 16 is the digits b and 1,
    // 11 * 16 + 1 = 177. Base 0 accepts "00" but not "012". Blanks may surround the number but not
    // follow its sign. The rows around 1073741824 cross the small limit, and the last row checks
    // that trailing junk is still caught after parsing has moved to a big integer.
    for (auto &c : cases) {
        EXPECT_EQ(result_text([&] { return vx_parse_num_integer(c.text, strlen(c.text), c.base, nullptr); }), c.want)
            << c.text << " base " << c.base;
    }
}

TEST_F(Int, ToBytesAndFromBytes) {
    // Loading the attribute from an instance gives a method bound to 1024, which is called again
    // below with a bad length.
    vx_obj_t to_bytes = vx_load_attr(VX_OBJ_NEW_SMALL_INT(1024), VX_QSTR_to_bytes);
    vx_obj_t little = VX_OBJ_NEW_QSTR(VX_QSTR_little);
    // 1024 is 0x0400, so little-endian order puts the 00 byte first.
    EXPECT_EQ(text_of(call(to_bytes, {VX_OBJ_NEW_SMALL_INT(2), little})), "b'\\x00\\x04'");
    EXPECT_EQ(text_of(call(vx_load_attr(VX_OBJ_NEW_SMALL_INT(-1), VX_QSTR_to_bytes), {VX_OBJ_NEW_SMALL_INT(2)},
                  {{VX_QSTR_signed, vx_const_true}})),
        "b'\\xff\\xff'");
    // No byte order is given, so the most significant byte comes first: 01 and then five zero
    // bytes.
    EXPECT_EQ(text_of(call(vx_load_attr(num("1099511627776"), VX_QSTR_to_bytes), {VX_OBJ_NEW_SMALL_INT(6)})),
        "b'\\x01\\x00\\x00\\x00\\x00\\x00'");
    // With no arguments the length is 1 byte, which is why 256 overflows in the next check.
    EXPECT_EQ(text_of(call(vx_load_attr(VX_OBJ_NEW_SMALL_INT(7), VX_QSTR_to_bytes), {})), "b'\\x07'");
    EXPECT_EQ(raised([&] { call(vx_load_attr(VX_OBJ_NEW_SMALL_INT(256), VX_QSTR_to_bytes), {}); }),
        "OverflowError: value would overflow a 1 byte buffer");
    // Eight bytes would be ample; the refusal is about the sign, as the conversion is unsigned
    // unless signed is passed.
    EXPECT_EQ(raised([&] { call(vx_load_attr(num("-1099511627776"), VX_QSTR_to_bytes), {VX_OBJ_NEW_SMALL_INT(8)}); }),
        "OverflowError: can't convert negative int to unsigned");
    // A negative length raises ValueError with an empty message.
    EXPECT_EQ(raised([&] { call(to_bytes, {VX_OBJ_NEW_SMALL_INT(-1)}); }), "ValueError: ");

    vx_obj_t from_bytes = vx_load_attr(type_obj(vx_type_int), VX_QSTR_from_bytes);
    // The length is passed explicitly because the data contains a NUL byte, where a C string would
    // end.
    EXPECT_EQ(text_of(call(from_bytes, {bytes_obj("\x01\x00", 2), VX_OBJ_NEW_QSTR(VX_QSTR_big)})), "256");
    // Bytes are read as unsigned, so eight 0xff bytes give 2**64 - 1 and not -1.
    EXPECT_EQ(text_of(call(from_bytes, {bytes_obj("\xff\xff\xff\xff\xff\xff\xff\xff"), little})), "18446744073709551615");
    EXPECT_EQ(text_of(call(from_bytes, {bytes_obj("")})), "0");
    EXPECT_EQ(raised([&] { call(from_bytes, {bytes_obj("\x01"), little}, {{VX_QSTR_signed, vx_const_true}}); }),
        "NotImplementedError: signed=True");
    EXPECT_EQ(raised([&] { call(from_bytes, {bytes_obj("\x01"), str_obj("middle")}); }),
        "ValueError: Invalid byteorder");

    // Machine integers written into a fixed number of bytes.
    EXPECT_EQ(raised([] { vx_small_int_buffer_overflow_check(128, 1, true); }),
        "OverflowError: value would overflow a 1 byte buffer");
    EXPECT_EQ(raised([] { vx_small_int_buffer_overflow_check(-129, 1, true); }),
        "OverflowError: value would overflow a 1 byte buffer");
    EXPECT_EQ(raised([] { vx_small_int_buffer_overflow_check(-1, 4, false); }),
        "OverflowError: can't convert negative int to unsigned");
    // Both limits are inclusive: -128 fits one signed byte and 65535 fits two unsigned ones, so
    // nothing is raised.
    EXPECT_EQ(raised([] {
        vx_small_int_buffer_overflow_check(-128, 1, true);
        vx_small_int_buffer_overflow_check(65535, 2, false);
    }), "");
}

TEST_F(Int, BitLengthAndMachineWords) {
    struct {
        const char *value;
        int bits;
    } cases[] = {{"0", 0}, {"-1", 1}, {"255", 8}, {"-1073741824", 31}, {"1099511627776", 41}};
    // Bit length counts the magnitude and ignores the sign: -1 needs 1 bit, -2**30 needs 31, and
    // zero needs none.
    for (auto &c : cases) {
        EXPECT_EQ(call(vx_load_attr(num(c.value), VX_QSTR_bit_length), {}), VX_OBJ_NEW_SMALL_INT(c.bits)) << c.value;
    }
    // Values between the small range and the 32-bit limits are big integers, yet still convert to
    // a machine word without loss.
    EXPECT_EQ(vx_obj_get_int(num("2147483647")), 2147483647);
    EXPECT_EQ(vx_obj_get_int(num("-2147483648")), INT32_MIN);
    EXPECT_EQ(raised([] { vx_obj_get_int(num("2147483648")); }),
        "OverflowError: overflow converting long int to machine word");
    // The truncating form keeps the low 32 bits instead of raising. For negatives these are the
    // two's complement bits, so -0x100000001 becomes -1.
    EXPECT_EQ(vx_obj_get_int_truncated(num("0x1234567887654321")), (vx_int_t)0x87654321);
    EXPECT_EQ(vx_obj_get_int_truncated(num("-0x100000001")), -1);
    // 2**24 + 1 is the first integer a single-precision float cannot hold, and it rounds to the
    // even neighbour 2**24.
    EXPECT_EQ(vx_obj_get_float(num("16777217")), 16777216.0f);
    EXPECT_EQ(vx_obj_int_sign(num("-1099511627776")), -1);
}

TEST_F(Int, FormattingWithSeparators) {
    struct {
        const char *value;
        int base;
        const char *prefix;
        char base_char, sep;
        const char *want;
    } cases[] = {
        {"1099511627776", 10, nullptr, 'a', ',', "1,099,511,627,776"},
        {"1099511627776", 16, nullptr, 'a', '_', "100_0000_0000"},
        {"-1099511627775", 16, "0x", 'A', 0, "-0xFFFFFFFFFF"},
        {"-123456", 10, nullptr, 'a', ',', "-123,456"},
        {"1234", 2, "0b", 'a', '_', "0b100_1101_0010"},
    };
    // Commas group decimal digits in threes, while underscores group binary and hex digits in
    // fours. The prefix goes between the sign and the digits and takes no part in the grouping.
    for (auto &c : cases) {
        // Each expected text is at least as long as this buffer, so the formatter has to move to a
        // larger one. It therefore receives the addresses of the pointer and the size.
        char stack_buf[8];
        char *buf = stack_buf;
        size_t buf_size = sizeof(stack_buf);
        size_t len;
        // Read the text through the returned pointer and len, not through stack_buf, which need
        // not hold the result.
        char *s = vx_obj_int_formatted(&buf, &buf_size, &len, num(c.value), c.base, c.prefix, c.base_char, c.sep);
        EXPECT_EQ(std::string(s, len), c.want);
    }
    // A 10000-digit number prints in full.
    std::string digits(10000, '7');
    EXPECT_EQ(text_of(num(digits.c_str())), digits);
}

TEST_F(Int, HashOfBigIntegersAndEqualFloats) {
    // The negated low word of the magnitude, truncated to a small integer.
    EXPECT_EQ(vx_unary_op(VX_UNARY_OP_HASH, num("-1099511627776")), VX_OBJ_NEW_SMALL_INT(0));
    // The magnitude is 2**40 + 5, its low 32 bits are 5, and the sign is applied afterwards.
    EXPECT_EQ(vx_unary_op(VX_UNARY_OP_HASH, num("-1099511627781")), VX_OBJ_NEW_SMALL_INT(-5));
    EXPECT_EQ(vx_unary_op(VX_UNARY_OP_HASH, num("0x7fffffff")), VX_OBJ_NEW_SMALL_INT(0x7fffffff));
    // Integral floats hash like the equal integer, at every size (values the
    // float word holds exactly).
    const char *values[] = {"0", "7", "-7", "1073741760", "-1073741824", "1073741824", "-1073743872", "2147483648",
        "-2147483648", "4294967296", "-4294967296", "6442450944", "1099511627776", "-1208925819614629174706176",
        "340282346638528859811704183484516925440"};
    // The list crosses the small limit and the 32-bit limits and ends at the largest finite
    // single-precision value. 1073741760 is 2**30 - 64, the closest such float below 2**30.
    for (const char *v : values) {
        vx_obj_t i = num(v);
        vx_obj_t f = vx_obj_new_float(vx_obj_get_float(i));
        // Checked first and fatally: if the conversion had rounded, the two values would differ
        // and comparing their hashes would mean nothing.
        ASSERT_TRUE(vx_obj_equal(i, f)) << v;
        EXPECT_EQ(vx_unary_op(VX_UNARY_OP_HASH, i), vx_unary_op(VX_UNARY_OP_HASH, f)) << v;
        // A complex number with a zero imaginary part equals the real number, so it must hash the
        // same.
        EXPECT_EQ(vx_unary_op(VX_UNARY_OP_HASH, i), vx_unary_op(VX_UNARY_OP_HASH, vx_obj_new_complex(vx_obj_get_float(i), 0))) << v;
    }
    // Infinities and NaN have fixed hashes.
    EXPECT_EQ(vx_unary_op(VX_UNARY_OP_HASH, vx_obj_new_float(INFINITY)), VX_OBJ_NEW_SMALL_INT(314159));
    EXPECT_EQ(vx_unary_op(VX_UNARY_OP_HASH, vx_obj_new_float(-INFINITY)), VX_OBJ_NEW_SMALL_INT(-314159));
    EXPECT_EQ(vx_unary_op(VX_UNARY_OP_HASH, vx_obj_new_float(NAN)), VX_OBJ_NEW_SMALL_INT(0));
    // A fractional float hashes as its truncated value. Sharing a hash with 2 is allowed, because
    // equality still separates them.
    EXPECT_EQ(vx_unary_op(VX_UNARY_OP_HASH, vx_obj_new_float(2.5f)), VX_OBJ_NEW_SMALL_INT(2));

    // A dictionary keyed by 2**32 finds 2.0**32, and the other way round.
    vx_obj_t d = vx_obj_new_dict(0);
    vx_obj_t key = binop(VX_BINARY_OP_POWER, VX_OBJ_NEW_SMALL_INT(2), VX_OBJ_NEW_SMALL_INT(32));
    vx_obj_dict_store(d, key, VX_OBJ_NEW_SMALL_INT(1));
    // 2**32 and 2**40 both have a zero low word and so the same hash, which means the lookups
    // below also depend on equality to pick the right entry.
    vx_obj_dict_store(d, vx_obj_new_float(0x1p40f), VX_OBJ_NEW_SMALL_INT(2));
    EXPECT_EQ(vx_obj_dict_get(d, vx_obj_new_float(0x1p32f)), VX_OBJ_NEW_SMALL_INT(1));
    EXPECT_EQ(vx_obj_dict_get(d, num("1099511627776")), VX_OBJ_NEW_SMALL_INT(2));
}

TEST_F(Int, ModularPower) {
    // The full power would have over 10**12 bits, so the result must be reduced by the modulus at
    // every step.
    EXPECT_EQ(text_of(vx_obj_int_pow3(VX_OBJ_NEW_SMALL_INT(3), num("1000000000000"), num("1000000007"))),
        "570188345");
    // (-2)**5 is -32, and -32 == 4 * -7 - 4, so the result takes the sign of the modulus as %
    // does.
    EXPECT_EQ(text_of(vx_obj_int_pow3(VX_OBJ_NEW_SMALL_INT(-2), VX_OBJ_NEW_SMALL_INT(5), VX_OBJ_NEW_SMALL_INT(-7))),
        "-4");
    EXPECT_EQ(raised([] { vx_obj_int_pow3(VX_OBJ_NEW_SMALL_INT(2), VX_OBJ_NEW_SMALL_INT(5), VX_OBJ_NEW_SMALL_INT(0)); }),
        "ValueError: pow() 3rd argument cannot be 0");
    // A float is refused even when its value is integral.
    EXPECT_EQ(raised([] { vx_obj_int_pow3(vx_obj_new_float(2), VX_OBJ_NEW_SMALL_INT(5), VX_OBJ_NEW_SMALL_INT(3)); }),
        "TypeError: pow() with 3 arguments requires integers");
}
