// Number parsing from text, as int(), float() and complex() use it (errors
// are ValueErrors; for literals in source code the parser tests cover the
// SyntaxError form).
#include <cmath>
#include <string>
#include <vector>

#include "py/objint.h"
#include "py/parsenum.h"
#include "tests/unit/test_support.h"

namespace {

// Feeds text to the integer and decimal parsers and compares the object or the exception text that
// comes back. Integer cases go through int_result, which turns both outcomes into one string, so
// accepted and rejected inputs can share a table. Decimal cases are run once for real numbers and
// once with imaginary parts allowed, with rejected inputs in separate loops that catch the raise.
class ParseNum : public VmTest {};

std::string int_result(const char *text, int base) {
    vx_obj_t result = VX_OBJ_NULL;
    // On bad input the parser raises instead of returning, so result is still null and exc has to
    // be looked at first.
    vx_obj_t exc = catch_raise([&] { result = vx_parse_num_integer(text, strlen(text), base, nullptr); });
    if (exc != VX_OBJ_NULL) {
        return exception_text(exc);
    }
    return vx_obj_is_small_int(result) ? std::to_string(VX_OBJ_SMALL_INT_VALUE(result)) : "not a small int";
}

TEST_F(ParseNum, Integers) {
    struct Case {
        const char *text;
        int base;
        const char *result;
    };
    // A prefix can choose the base or agree with it: 0x1f gives 31 with base 0, as 0X1F does with
    // base 16, but base 10 rejects it. With base 0, 012 fails while 00 passes. A bare 0x reports
    // base 16 because the prefix has already replaced the 0.
    const std::vector<Case> cases = {
        {"  12_3 ", 10, "123"},
        {"-0b101", 0, "-5"},
        {"+7", 0, "7"},
        {"z", 36, "35"},
        {"0x1f", 0, "31"},
        {"0X1F", 16, "31"},
        {"0o17", 8, "15"},
        {"00", 0, "0"},
        {"0", 0, "0"},
        {"1073741823", 10, "1073741823"},
        {"-1073741823", 10, "-1073741823"},
        {"0x1f", 10, "ValueError: invalid syntax for integer with base 10"},
        {"012", 0, "ValueError: invalid syntax for integer with base 0"},
        {"0x", 0, "ValueError: invalid syntax for integer with base 16"},
        {"", 10, "ValueError: invalid syntax for integer with base 10"},
        {" - 1", 10, "ValueError: invalid syntax for integer with base 10"},
        {"1 2", 10, "ValueError: invalid syntax for integer with base 10"},
        {"8", 8, "ValueError: invalid syntax for integer with base 8"},
        {"1", 1, "ValueError: base must be 2-36"},
        {"1", 37, "ValueError: base must be 2-36"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(int_result(c.text, c.base), c.result) << c.text << " base " << c.base;
    }
}

TEST_F(ParseNum, Decimals) {
    struct Case {
        const char *text;
        float value;
    };
    const std::vector<Case> cases = {
        {"1_000.5", 1000.5f}, {".5", 0.5f}, {"5.", 5.0f}, {"  -2.5e3 ", -2500.0f}, {"1E-3", 0.001f},
        {"0.1", 0.1f}, {"100000000000000000000", 1e20f}, {"0.000000000000000000001", 1e-21f},
        {"123456789012", 123456789012.0f}, {"1e400", INFINITY}, {"1e-400", 0.0f},
        {"  -Inf ", -INFINITY}, {"infinity", INFINITY},
    };
    for (const Case &c : cases) {
        vx_obj_t f = vx_parse_num_decimal(c.text, strlen(c.text), false, false, nullptr);
        ASSERT_TRUE(vx_obj_is_float(f)) << c.text;
        // The word keeps all but the two lowest mantissa bits.
        EXPECT_EQ(vx_obj_float_get(f), vx_obj_float_get(vx_obj_new_float(c.value))) << c.text;
    }
    // NaN doesn't equal itself, so it can't sit in the table above.
    EXPECT_TRUE(std::isnan(vx_obj_float_get(vx_parse_num_decimal("NaN", 3, false, false, nullptr))));
    for (const char *bad : {"1e", "1e+", "", ".", "e5", "1.5.6", "1j", "inf x"}) {
        vx_obj_t exc = catch_raise([&] { vx_parse_num_decimal(bad, strlen(bad), false, false, nullptr); });
        // If nothing was raised, the empty string makes the comparison fail without formatting a
        // null exception.
        EXPECT_EQ(exc != VX_OBJ_NULL ? exception_text(exc) : "", "ValueError: invalid syntax for number") << bad;
    }
}

TEST_F(ParseNum, ImaginaryAndComplex) {
    struct Case {
        const char *text;
        bool force_complex;
        float real;
        float imag;
    };
    // In 1e1-2.5e-1j the first minus splits the two parts and the second belongs to an exponent,
    // giving 10 and -0.25. The parts are short binary fractions, so they can be compared directly.
    const std::vector<Case> cases = {
        {"2j", false, 0, 2}, {"-1.5J", false, 0, -1.5f}, {"1+2j", true, 1, 2}, {"j", true, 0, 1},
        {"-j", true, 0, -1}, {"1-j", true, 1, -1}, {" 3 ", true, 3, 0}, {"1e1-2.5e-1j", true, 10, -0.25f},
    };
    for (const Case &c : cases) {
        vx_obj_t z = vx_parse_num_decimal(c.text, strlen(c.text), true, c.force_complex, nullptr);
        ASSERT_TRUE(vx_obj_is_type(z, &vx_type_complex)) << c.text;
        vx_float_t real, imag;
        vx_obj_complex_get(z, &real, &imag);
        EXPECT_EQ(real, c.real) << c.text;
        EXPECT_EQ(imag, c.imag) << c.text;
    }
    for (const char *bad : {"1+2", "1+2jj", "1 + 2j", "j1"}) {
        vx_obj_t exc = catch_raise([&] { vx_parse_num_decimal(bad, strlen(bad), true, true, nullptr); });
        EXPECT_EQ(exc != VX_OBJ_NULL ? exception_text(exc) : "", "ValueError: invalid syntax for number") << bad;
    }
}

} // namespace
