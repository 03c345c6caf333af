// The math module against the single-precision C library: every function on
// a table of special values and a seeded sweep over all exponents, compared
// word for word with the library's result as the object word stores it; the
// domain errors of sqrt and log; rounding to integers with its errors.
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "tests/unit/numbers_support.h"

// Runs the math module as a program would and checks it against C library calls made in the test
// itself. The fixture fetches a function or constant from the module by name, the test calls it
// with object words, and the answer is compared as a word or as printed text. Most tests sweep the
// list built by inputs(), whose fixed seed makes a failure repeatable, then pin edge cases by
// hand.
extern const vx_obj_module_t vx_module_math;

class Math : public VmTest {
protected:
    // Goes through the ordinary attribute load, so constants such as pi come back by the same path
    // as functions, as the value itself with nothing to call.
    vx_obj_t fn(const char *name) {
        return vx_load_attr(VX_OBJ_FROM_PTR(&vx_module_math), qstr_from_str(name));
    }
};

// Inputs as the word holds them: the specials, then random bit patterns
// (every exponent, both signs, NaNs collapsing to the one NaN).
static std::vector<float> inputs() {
    // These 35 values must stay first and keep their count: the two-argument test takes the first
    // 35 entries as its specials. 88.7 and 89.0 lie on either side of the point where expf
    // overflows to infinity.
    std::vector<float> v = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 2.0f, 3.0f, 10.0f, 100.0f, 1e-5f, 0.999f,
        1.001f, 3.14159265f, -3.14159265f, 1.5707964f, 6.2831855f, 88.7f, 89.0f, -103.0f, 1e-30f, 1e30f,
        3.4028235e38f, -3.4028235e38f, FLT_MIN, 1e-40f, -1e-40f, 2.5f, -2.5f, 0.1f, 1e7f, 16777216.0f, INFINITY,
        -INFINITY, NAN};
    std::mt19937 rng(27);
    for (int i = 0; i < 3000; i++) {
        uint32_t bits = rng();
        float f;
        // Copying the bytes reinterprets the bit pattern as a float; a conversion would only give
        // large whole numbers and never reach NaNs or subnormals.
        memcpy(&f, &bits, sizeof(f));
        v.push_back(f);
    }
    // Moderate magnitudes, where most programs live.
    std::uniform_real_distribution<float> moderate(-50.0f, 50.0f);
    for (int i = 0; i < 1000; i++) {
        v.push_back(moderate(rng));
    }
    // A word may not keep every bit of a float. Passing each input through one first means the
    // library reference is computed from the very value the module receives.
    for (float &f : v) {
        f = vx_obj_float_get(vx_obj_new_float(f));
    }
    return v;
}

// Putting the reference through the same encoding allows plain equality of words. Unlike float
// comparison, this lets NaN match NaN and tells -0.0 from 0.0.
static vx_obj_t word(float f) {
    return vx_obj_new_float(f);
}

TEST_F(Math, OneArgumentFunctionsMatchTheLibrary) {
    // Word equality leaves no tolerance, so the factors for radians and degrees must round exactly
    // as the module's own conversion does.
    struct {
        const char *name;
        float (*f)(float);
    } funs[] = {
        {"exp", [](float x) { return expf(x); }},
        {"cos", [](float x) { return cosf(x); }},
        {"sin", [](float x) { return sinf(x); }},
        {"tan", [](float x) { return tanf(x); }},
        {"acos", [](float x) { return acosf(x); }},
        {"asin", [](float x) { return asinf(x); }},
        {"atan", [](float x) { return atanf(x); }},
        {"fabs", [](float x) { return fabsf(x); }},
        {"radians", [](float x) { return x * 0.017453292f; }},
        {"degrees", [](float x) { return x * 57.295776f; }},
    };
    std::vector<float> xs = inputs();
    for (auto &fun : funs) {
        vx_obj_t f = fn(fun.name);
        int mismatches = 0;
        for (float x : xs) {
            vx_obj_t got = vx_call_function_1(f, word(x));
            // The counter moves only when the words differ, because && stops earlier otherwise.
            // The first five mismatches are printed in detail and the rest only counted, which
            // keeps a broken function from flooding the log.
            if (got != word(fun.f(x)) && mismatches++ < 5) {
                ADD_FAILURE() << fun.name << "(" << x << ") gave " << text_of(got) << ", library " << fun.f(x);
            }
        }
        EXPECT_EQ(mismatches, 0) << fun.name;
    }
}

TEST_F(Math, SqrtAndLogCheckTheirDomain) {
    vx_obj_t sqrt_f = fn("sqrt");
    vx_obj_t log_f = fn("log");
    for (float x : inputs()) {
        std::string s = result_text([&] { return vx_call_function_1(sqrt_f, word(x)); });
        // NaN fails this comparison and so takes the other branch: sqrt must pass it through
        // without an error.
        if (x < 0) {
            EXPECT_EQ(s, "ValueError: math domain error") << x;
        } else {
            EXPECT_EQ(s, text_of(word(sqrtf(x)))) << x;
        }
        std::string l = result_text([&] { return vx_call_function_1(log_f, word(x)); });
        // Written as a negation so that NaN lands here too. Unlike sqrt, log must reject NaN, and
        // also both zeros.
        if (!(x > 0)) {
            EXPECT_EQ(l, "ValueError: math domain error") << x;
        } else {
            EXPECT_EQ(l, text_of(word(logf(x)))) << x;
        }
    }
    // -0.0 is not below zero.
    EXPECT_EQ(result_text([&] { return vx_call_function_1(sqrt_f, word(-0.0f)); }), "-0.0");
    // With a base: ln(x) / ln(base); the base must be positive and not 1.
    EXPECT_EQ(vx_call_function_2(log_f, VX_OBJ_NEW_SMALL_INT(8), VX_OBJ_NEW_SMALL_INT(2)), word(3.0f));
    EXPECT_EQ(vx_call_function_2(log_f, word(10.0f), word(0.5f)), word(logf(10.0f) / logf(0.5f)));
    // A base of 1 would divide by ln(1) = 0, and NaN must be refused rather than passed on to the
    // result.
    const float bad_bases[] = {1.0f, 0.0f, -2.0f, NAN, -INFINITY};
    for (float b : bad_bases) {
        // The argument 2.0 is valid, so the error can only come from the base; the check after the
        // loop turns this round.
        EXPECT_EQ(raised([&] { vx_call_function_2(log_f, word(2.0f), word(b)); }), "ValueError: math domain error")
            << b;
    }
    EXPECT_EQ(raised([&] { vx_call_function_2(log_f, word(-2.0f), word(2.0f)); }), "ValueError: math domain error");
}

TEST_F(Math, TwoArgumentFunctionsMatchTheLibrary) {
    struct {
        const char *name;
        float (*f)(float, float);
    } funs[] = {
        {"pow", [](float x, float y) { return powf(x, y); }},
        {"atan2", [](float x, float y) { return atan2f(x, y); }},
        {"copysign", [](float x, float y) { return copysignf(x, y); }},
        {"fmod", [](float x, float y) { return fmodf(x, y); }},
    };
    std::vector<float> xs = inputs();
    // Reversing the list pairs each special with a moderate value and the other way about.
    std::vector<float> ys(xs.rbegin(), xs.rend());
    // And every pair of the specials.
    std::vector<float> special(xs.begin(), xs.begin() + 35);
    // Iterates over a copy, since appending to xs may move its storage. This adds 35 * 35 = 1225
    // pairs, and both lists must grow together because they are read by one index.
    for (float a : special) {
        for (float b : special) {
            xs.push_back(a);
            ys.push_back(b);
        }
    }
    for (auto &fun : funs) {
        vx_obj_t f = fn(fun.name);
        int mismatches = 0;
        for (size_t i = 0; i < xs.size(); i++) {
            vx_obj_t got = vx_call_function_2(f, word(xs[i]), word(ys[i]));
            if (got != word(fun.f(xs[i], ys[i])) && mismatches++ < 5) {
                ADD_FAILURE() << fun.name << "(" << xs[i] << ", " << ys[i] << ") gave " << text_of(got);
            }
        }
        EXPECT_EQ(mismatches, 0) << fun.name;
    }
    // atan2's first argument is the numerator.
    EXPECT_EQ(vx_call_function_2(fn("atan2"), word(1.0f), word(0.0f)), word(atan2f(1.0f, 0.0f)));
    // Overflow gives infinity, out-of-domain powers NaN: no errors.
    EXPECT_EQ(text_of(vx_call_function_2(fn("pow"), word(10.0f), word(100.0f))), "inf");
    // A negative base has no real result for a fractional exponent, and 1.0f / 3 is not exactly a
    // third, so no cube root of -8 comes out.
    EXPECT_EQ(text_of(vx_call_function_2(fn("pow"), word(-8.0f), word(1.0f / 3))), "nan");
    EXPECT_EQ(text_of(vx_call_function_1(fn("acos"), VX_OBJ_NEW_SMALL_INT(2))), "nan");
}

TEST_F(Math, RoundingToIntegers) {
    struct {
        const char *name;
        float (*f)(float);
    } funs[] = {
        {"ceil", [](float x) { return ceilf(x); }},
        {"floor", [](float x) { return floorf(x); }},
        {"trunc", [](float x) { return truncf(x); }},
    };
    for (auto &fun : funs) {
        vx_obj_t f = fn(fun.name);
        for (float x : inputs()) {
            std::string got = result_text([&] { return vx_call_function_1(f, word(x)); });
            // NaN and infinity are sorted out first because they have no integer to compare with
            // and each has its own error.
            if (std::isnan(x)) {
                EXPECT_EQ(got, "ValueError: can't convert NaN to int");
            } else if (std::isinf(x)) {
                EXPECT_EQ(got, "OverflowError: can't convert inf to int");
            } else {
                // The exact integer the rounded float holds, big or small.
                std::string want = result_text([&] { return vx_obj_new_int_from_float(fun.f(x)); });
                // Compares digits instead of words, since a large integer need not be held in the
                // word itself.
                EXPECT_EQ(got, want) << fun.name << "(" << x << ")";
            }
        }
    }
    EXPECT_EQ(result_text([&] { return vx_call_function_1(fn("floor"), word(-2.5f)); }), "-3");
    // 2 to the 70th is exact as a float, so every digit is determined.
    EXPECT_EQ(result_text([&] { return vx_call_function_1(fn("ceil"), word(0x1p70f)); }), "1180591620717411303424");
}

TEST_F(Math, SplittingAndScaling) {
    vx_obj_t frexp_f = fn("frexp");
    vx_obj_t modf_f = fn("modf");
    vx_obj_t ldexp_f = fn("ldexp");
    for (float x : inputs()) {
        // The C library leaves frexp's exponent unspecified for NaN and infinity, so there is no
        // reference to compare with.
        if (!std::isfinite(x)) {
            continue;
        }
        int e;
        float m = frexpf(x, &e);
        EXPECT_EQ(text_of(vx_call_function_1(frexp_f, word(x))),
            "(" + text_of(word(m)) + ", " + std::to_string(e) + ")");
        float whole;
        // Both parts keep the sign of x: -2.5 splits into -0.5 and -2.0. The module's tuple puts
        // the fraction first.
        float frac = modff(x, &whole);
        EXPECT_EQ(text_of(vx_call_function_1(modf_f, word(x))),
            "(" + text_of(word(frac)) + ", " + text_of(word(whole)) + ")");
        EXPECT_EQ(vx_call_function_2(ldexp_f, word(x), VX_OBJ_NEW_SMALL_INT(-3)), word(ldexpf(x, -3)));
    }
    EXPECT_EQ(text_of(vx_call_function_1(modf_f, word(2.5f))), "(0.5, 2.0)");
    EXPECT_EQ(text_of(vx_call_function_1(frexp_f, VX_OBJ_NEW_SMALL_INT(8))), "(0.5, 4)");
    // The exponent is read as a float and truncated toward zero.
    EXPECT_EQ(vx_call_function_2(ldexp_f, VX_OBJ_NEW_SMALL_INT(1), word(2.9f)), word(4.0f));
    // -2.9 becomes -2, giving 0.25; rounding down to -3 would give 0.125.
    EXPECT_EQ(vx_call_function_2(ldexp_f, VX_OBJ_NEW_SMALL_INT(1), word(-2.9f)), word(0.25f));
    // Exponents of any size saturate instead of wrapping.
    EXPECT_EQ(text_of(vx_call_function_2(ldexp_f, word(1.0f), word(1e30f))), "inf");
    // The sign comes from the first argument, even when the exponent is infinite.
    EXPECT_EQ(text_of(vx_call_function_2(ldexp_f, word(-1.0f), word(INFINITY))), "-inf");
    EXPECT_EQ(text_of(vx_call_function_2(ldexp_f, word(1.0f), word(-1e30f))), "0.0");
    EXPECT_EQ(text_of(vx_call_function_2(ldexp_f, word(1.0f), word(NAN))), "nan");
}

TEST_F(Math, ClassificationConstantsAndConversions) {
    for (float x : inputs()) {
        EXPECT_EQ(vx_call_function_1(fn("isfinite"), word(x)), vx_obj_new_bool(std::isfinite(x))) << x;
        EXPECT_EQ(vx_call_function_1(fn("isinf"), word(x)), vx_obj_new_bool(std::isinf(x))) << x;
        EXPECT_EQ(vx_call_function_1(fn("isnan"), word(x)), vx_obj_new_bool(std::isnan(x))) << x;
    }
    // A literal word pins the stored encoding itself, which a comparison through word() alone
    // could not do.
    EXPECT_EQ(fn("e"), (vx_obj_t)0xC0ADF856u);
    EXPECT_EQ(fn("pi"), (vx_obj_t)0xC0C90FDAu);
    EXPECT_EQ(fn("pi"), word(3.14159265f));
    // bool, int and big int arguments convert; other types do not.
    EXPECT_EQ(vx_call_function_1(fn("exp"), vx_const_true), word(expf(1.0f)));
    // The argument is 2 to the 100th, so the root is exactly 2 to the 50th.
    EXPECT_EQ(vx_call_function_1(fn("sqrt"), num("1267650600228229401496703205376")), word(1125899906842624.0f));
    // A string is refused even when its text is a number.
    EXPECT_EQ(raised([&] { vx_call_function_1(fn("sin"), str_obj("1")); }), "TypeError: can't convert str to float");
}
