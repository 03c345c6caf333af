// The math module: the single-precision library functions over floats held
// in the object word. Only sqrt and log check their domain; every other
// function gives what the library gives (NaN, infinity) for any input.
#include <cfloat>
#include <cmath>

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/runtime.h"

// Wraps the C library's float functions as callable objects and lists them in the module's
// constant table. A call reads each argument with vx_obj_get_float, runs the single-precision
// function, and boxes the result through math_float, as an int for the rounding functions, or as a
// bool for the tests. Simple wrappers are generated by the MATH_FUN macros; those that check input
// or return two values are written out. Domain failures go through math_error, which doesn't
// return, so the code after a check can rely on it.
VX_NORETURN static void math_error() {
    vx_raise_ValueError(VX_ERROR_TEXT("math domain error"));
}

static vx_obj_t math_float(vx_float_t f) {
    return vx_obj_new_float(f);
}

// Functions of one float to a float, straight from the library.
#define MATH_FUN_1(py_name, c_name)                          \
    static vx_obj_t math_##py_name(vx_obj_t x) {             \
        return math_float(c_name(vx_obj_get_float(x)));      \
    }                                                        \
    static VX_DEFINE_CONST_FUN_OBJ_1(math_##py_name##_obj, math_##py_name)
#define MATH_FUN_2(py_name, c_name)                                              \
    static vx_obj_t math_##py_name(vx_obj_t x, vx_obj_t y) {                     \
        return math_float(c_name(vx_obj_get_float(x), vx_obj_get_float(y)));    \
    }                                                                            \
    static VX_DEFINE_CONST_FUN_OBJ_2(math_##py_name##_obj, math_##py_name)
// Functions of one float to an int, through the rounding function.
#define MATH_FUN_1_TO_INT(py_name, c_name)                                   \
    static vx_obj_t math_##py_name(vx_obj_t x) {                             \
        return vx_obj_new_int_from_float(c_name(vx_obj_get_float(x)));       \
    }                                                                        \
    static VX_DEFINE_CONST_FUN_OBJ_1(math_##py_name##_obj, math_##py_name)

// Only values below zero raise. NaN fails the comparison and comes back as NaN, unlike in
// math_log, and -0.0 passes and stays -0.0.
static vx_obj_t math_sqrt(vx_obj_t x_in) {
    vx_float_t x = vx_obj_get_float(x_in);
    if (x < 0) {
        math_error();
    }
    return math_float(sqrtf(x));
}
static VX_DEFINE_CONST_FUN_OBJ_1(math_sqrt_obj, math_sqrt);

MATH_FUN_2(pow, powf);
MATH_FUN_1(exp, expf);

// log(x) and log(x, base) = ln x / ln base. A NaN fails every "> 0" test.
static vx_obj_t math_log(size_t n_args, const vx_obj_t *args) {
    vx_float_t x = vx_obj_get_float(args[0]);
    // Written as a negated test so that NaN is rejected along with zero and negatives; "x <= 0"
    // would let NaN through. Infinity passes and gives infinity.
    if (!(x > 0)) {
        math_error();
    }
    vx_float_t l = logf(x);
    if (n_args == 2) {
        vx_float_t base = vx_obj_get_float(args[1]);
        // Base 1 is refused because its logarithm is 0 and would be the divisor below. Bases
        // between 0 and 1 are allowed: log(8, 0.5) is about 2.079 / -0.693 = -3.
        if (!(base > 0) || base == 1) {
            math_error();
        }
        l /= logf(base);
    }
    return math_float(l);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(math_log_obj, 1, 2, math_log);

MATH_FUN_1(cos, cosf);
MATH_FUN_1(sin, sinf);
MATH_FUN_1(tan, tanf);
MATH_FUN_1(acos, acosf);
MATH_FUN_1(asin, asinf);
MATH_FUN_1(atan, atanf);
// The arguments go through in order, so the first is the y coordinate: atan2(1, -1) is about
// 2.356, three quarters of pi.
MATH_FUN_2(atan2, atan2f);
MATH_FUN_1_TO_INT(ceil, ceilf);
MATH_FUN_2(copysign, copysignf);
MATH_FUN_1(fabs, fabsf);
MATH_FUN_1_TO_INT(floor, floorf);
// The result takes the sign of the first argument: fmod(-7, 3) is -1, where Python's % gives 2. A
// zero divisor gives NaN.
MATH_FUN_2(fmod, fmodf);

// Splits x into (m, e) with x = m * 2**e and the size of m in [0.5, 1): 8.0 gives (0.5, 4), and
// zero gives (0.0, 0). The exponent of a float is small enough to need no range check before it
// becomes a small int.
static vx_obj_t math_frexp(vx_obj_t x) {
    int e = 0;
    vx_float_t m = frexpf(vx_obj_get_float(x), &e);
    vx_obj_t items[2] = {math_float(m), VX_OBJ_NEW_SMALL_INT(e)};
    return vx_obj_new_tuple(2, items);
}
static VX_DEFINE_CONST_FUN_OBJ_1(math_frexp_obj, math_frexp);

// ldexp(x, exp): the exponent is read as a float and truncated toward zero.
// Beyond +-1000 every float overflows or underflows alike, so the exponent is
// clamped there (a plain conversion of a larger value is undefined); a NaN
// exponent gives NaN.
static vx_obj_t math_ldexp(vx_obj_t x_in, vx_obj_t exp_in) {
    vx_float_t x = vx_obj_get_float(x_in);
    vx_float_t e = vx_obj_get_float(exp_in);
    // NaN has to be caught first: it fails both comparisons of the clamp and would reach the int
    // cast, which is undefined for it.
    if (std::isnan(e)) {
        return math_float(NAN);
    }
    // The cast drops the fraction: ldexp(0.75, 4.9) uses n = 4 and gives 12.0. The limit is wide
    // enough because nonzero floats span only about 2**-149 to 2**128.
    int n = e > 1000 ? 1000 : e < -1000 ? -1000 : (int)e;
    return math_float(ldexpf(x, n));
}
static VX_DEFINE_CONST_FUN_OBJ_2(math_ldexp_obj, math_ldexp);

// Returns the fraction first, then the whole part, still as a float. Both keep the sign of x:
// -3.25 gives (-0.25, -3.0).
static vx_obj_t math_modf(vx_obj_t x) {
    vx_float_t whole;
    vx_float_t frac = modff(vx_obj_get_float(x), &whole);
    vx_obj_t items[2] = {math_float(frac), math_float(whole)};
    return vx_obj_new_tuple(2, items);
}
static VX_DEFINE_CONST_FUN_OBJ_1(math_modf_obj, math_modf);

// Infinity exceeds FLT_MAX and NaN fails every ordered comparison, so both give False.
static vx_obj_t math_isfinite(vx_obj_t x) {
    return vx_obj_new_bool(fabsf(vx_obj_get_float(x)) <= FLT_MAX);
}
static VX_DEFINE_CONST_FUN_OBJ_1(math_isfinite_obj, math_isfinite);

// Taking the absolute value covers both infinities with one test. NaN gives False here as well as
// in math_isfinite, so neither test is the opposite of the other.
static vx_obj_t math_isinf(vx_obj_t x) {
    return vx_obj_new_bool(fabsf(vx_obj_get_float(x)) > FLT_MAX);
}
static VX_DEFINE_CONST_FUN_OBJ_1(math_isinf_obj, math_isinf);

// NaN is the only float unequal to itself. Compiler options that assume no NaNs, such as
// -ffast-math, would let this be folded to False.
static vx_obj_t math_isnan(vx_obj_t x) {
    vx_float_t f = vx_obj_get_float(x);
    return vx_obj_new_bool(f != f);
}
static VX_DEFINE_CONST_FUN_OBJ_1(math_isnan_obj, math_isnan);

// Rounds toward zero, so trunc(-2.7) is -2 where floor gives -3.
MATH_FUN_1_TO_INT(trunc, truncf);

// The factor is pi / 180, so 180 gives about 3.14159.
static vx_obj_t math_radians(vx_obj_t x) {
    return math_float(vx_obj_get_float(x) * 0.017453292f);
}
static VX_DEFINE_CONST_FUN_OBJ_1(math_radians_obj, math_radians);

static vx_obj_t math_degrees(vx_obj_t x) {
    return math_float(vx_obj_get_float(x) * 57.295776f);
}
static VX_DEFINE_CONST_FUN_OBJ_1(math_degrees_obj, math_degrees);

// e and pi as the words the float encoding gives for their single-precision
// values.
#define MATH_E_WORD ((vx_obj_t)0xC0ADF856u)
// Both words go into the table as they stand, without passing through math_float, so they must be
// recomputed if the object encoding of floats changes.
#define MATH_PI_WORD ((vx_obj_t)0xC0C90FDAu)

// A function defined above can be reached from programs only through its row here, so a new one
// needs both the definition and a row.
static const vx_rom_map_elem_t vx_module_math_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_math)},
    {VX_ROM_QSTR(VX_QSTR_e), MATH_E_WORD},
    {VX_ROM_QSTR(VX_QSTR_pi), MATH_PI_WORD},
    {VX_ROM_QSTR(VX_QSTR_sqrt), VX_ROM_PTR(&math_sqrt_obj)},
    {VX_ROM_QSTR(VX_QSTR_pow), VX_ROM_PTR(&math_pow_obj)},
    {VX_ROM_QSTR(VX_QSTR_exp), VX_ROM_PTR(&math_exp_obj)},
    {VX_ROM_QSTR(VX_QSTR_log), VX_ROM_PTR(&math_log_obj)},
    {VX_ROM_QSTR(VX_QSTR_cos), VX_ROM_PTR(&math_cos_obj)},
    {VX_ROM_QSTR(VX_QSTR_sin), VX_ROM_PTR(&math_sin_obj)},
    {VX_ROM_QSTR(VX_QSTR_tan), VX_ROM_PTR(&math_tan_obj)},
    {VX_ROM_QSTR(VX_QSTR_acos), VX_ROM_PTR(&math_acos_obj)},
    {VX_ROM_QSTR(VX_QSTR_asin), VX_ROM_PTR(&math_asin_obj)},
    {VX_ROM_QSTR(VX_QSTR_atan), VX_ROM_PTR(&math_atan_obj)},
    {VX_ROM_QSTR(VX_QSTR_atan2), VX_ROM_PTR(&math_atan2_obj)},
    {VX_ROM_QSTR(VX_QSTR_ceil), VX_ROM_PTR(&math_ceil_obj)},
    {VX_ROM_QSTR(VX_QSTR_floor), VX_ROM_PTR(&math_floor_obj)},
    {VX_ROM_QSTR(VX_QSTR_trunc), VX_ROM_PTR(&math_trunc_obj)},
    {VX_ROM_QSTR(VX_QSTR_copysign), VX_ROM_PTR(&math_copysign_obj)},
    {VX_ROM_QSTR(VX_QSTR_fabs), VX_ROM_PTR(&math_fabs_obj)},
    {VX_ROM_QSTR(VX_QSTR_fmod), VX_ROM_PTR(&math_fmod_obj)},
    {VX_ROM_QSTR(VX_QSTR_frexp), VX_ROM_PTR(&math_frexp_obj)},
    {VX_ROM_QSTR(VX_QSTR_ldexp), VX_ROM_PTR(&math_ldexp_obj)},
    {VX_ROM_QSTR(VX_QSTR_modf), VX_ROM_PTR(&math_modf_obj)},
    {VX_ROM_QSTR(VX_QSTR_isfinite), VX_ROM_PTR(&math_isfinite_obj)},
    {VX_ROM_QSTR(VX_QSTR_isinf), VX_ROM_PTR(&math_isinf_obj)},
    {VX_ROM_QSTR(VX_QSTR_isnan), VX_ROM_PTR(&math_isnan_obj)},
    {VX_ROM_QSTR(VX_QSTR_radians), VX_ROM_PTR(&math_radians_obj)},
    {VX_ROM_QSTR(VX_QSTR_degrees), VX_ROM_PTR(&math_degrees_obj)},
};
static VX_DEFINE_CONST_DICT(vx_module_math_globals, vx_module_math_globals_table);

// A const object at namespace scope has internal linkage in C++; this declaration gives the module
// external linkage so that other sources can refer to it.
extern const vx_obj_module_t vx_module_math;
// The cast only fits the dict to a non-const field. The dict itself stays const, so nothing may
// write through this pointer.
const vx_obj_module_t vx_module_math = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&vx_module_math_globals)};
VX_REGISTER_MODULE(VX_QSTR_math, vx_module_math);
