// Universal functions: the single-precision library functions applied to
// every element (sin, exp, sqrt, ...), the two-argument arctan2 and hypot,
// the predicates isnan, isinf and isfinite, around, and abs, maximum and
// minimum. A number or a 0-dimensional array gives a number, anything else
// an array; the results are floats whatever the input type (numpy would pick
// a float width by it).
#include <cmath>
#include <cstring>

#include "extmod/ulab/ndarray.h"
#include "extmod/ulab/binop.h"
#include "py/argcheck.h"

// Applies a float function to a number directly, or to an array row by row, converting elements to
// packed floats in small chunks when they are not that already. The one-argument functions are
// thin wrappers made by the UFUNC and UPRED macros; they go through ulab_ufunc_call, which runs
// ulab_ufunc_apply and passes an array result on to ulab_return. Two-argument functions are handed
// to the shared element-wise operators instead. Absolute value and rounding have their own paths
// because they preserve integer types.
vx_obj_t ulab_ufunc_apply(float (*f)(float), vx_obj_t x, uint8_t out_dtype) {
    uint8_t sd;
    if (ulab_scalar_dtype(x, &sd)) {
        float v = f(vx_obj_get_float(x));
        return out_dtype == ULAB_BOOL ? vx_obj_new_bool(v != 0) : vx_obj_new_float(v);
    }
    ulab_ndarray_t *a = ulab_from_obj(x, ULAB_NUM_DTYPES);
    ulab_ndarray_t *out = ulab_new(out_dtype, a->ndim, a->shape);
    ulab_ndarray_t *ops[2] = {out, a};
    ulab_iter_t it;
    ulab_iter_init(&it, a->ndim, a->shape, 2, ops);
    uint8_t da = a->dtype;
    ulab_iter_rows(&it, [&](byte *const *p, const int32_t *s, size_t n) {
        // A fixed buffer on the stack avoids a heap allocation for the conversion. Longer rows are
        // cut into pieces: two chunks plus 5 elements take three passes, the last with m = 5.
        alignas(4) float buf[ULAB_CHUNK];
        for (size_t off = 0; off < n; off += ULAB_CHUNK) {
            size_t m = n - off < ULAB_CHUNK ? n - off : ULAB_CHUNK;
            const byte *src = p[1] + (int32_t)off * s[1];
            const float *in = reinterpret_cast<const float *>(src);
            // Packed floats are read where they lie. Another type, or a float view with gaps or
            // reversed order, is first converted into buf.
            if (da != ULAB_FLOAT || s[1] != 4) {
                ulab_conv[da][ULAB_FLOAT](src, s[1], reinterpret_cast<byte *>(buf), 4, m);
                in = buf;
            }
            if (out_dtype == ULAB_FLOAT) {
                // The stride is used only to find the start of the chunk. Within it o[i] advances
                // one element at a time, which relies on the rows of the newly made out being
                // packed.
                float *o = reinterpret_cast<float *>(p[0] + (int32_t)off * s[0]);
                for (size_t i = 0; i < m; i++) {
                    o[i] = f(in[i]);
                }
            } else {
                byte *o = p[0] + (int32_t)off * s[0];
                for (size_t i = 0; i < m; i++) {
                    // The comparison stores exactly 0 or 1 in the byte, whatever non-zero value f
                    // returns.
                    o[i] = f(in[i]) != 0;
                }
            }
        }
    });
    return VX_OBJ_FROM_PTR(out);
}

// The function as numpy offers it: a 0-dimensional array gives a number too.
vx_obj_t ulab_ufunc_call(float (*f)(float), vx_obj_t x, uint8_t out_dtype) {
    vx_obj_t r = ulab_ufunc_apply(f, x, out_dtype);
    // ulab_ufunc_apply already returns plain numbers for number input, so only arrays need the
    // extra step.
    return ulab_is_ndarray(r) ? ulab_return(VX_OBJ_TO_PTR<ulab_ndarray_t>(r)) : r;
}

static float degreesf(float x) {
    return x * 57.29577951f;
}
static float radiansf(float x) {
    return x * 0.017453292519943f;
}
// NaN is the only value that differs from itself. The predicates return 1.0 or 0.0 as floats to
// fit the function pointer type, and the ULAB_BOOL path turns that into a bool.
static float isnanf_(float x) {
    return x != x;
}
static float isinff_(float x) {
    return fabsf(x) == INFINITY;
}
// The bound is the largest finite float. Infinity exceeds it and NaN fails any ordered comparison,
// so one test rejects both.
static float isfinitef_(float x) {
    return fabsf(x) <= 3.4028235e38f;
}
static float squaref(float x) {
    return x * x;
}

// UFUNC(arcsin, asinf) defines ufunc_arcsin, which calls asinf, and the function object
// ulab_arcsin_obj. The second argument must take and return a float.
#define UFUNC(py_name, c_fn)                                                 \
    static vx_obj_t ufunc_##py_name(vx_obj_t x) {                            \
        return ulab_ufunc_call(c_fn, x, ULAB_FLOAT);                                   \
    }                                                                        \
    VX_DEFINE_CONST_FUN_OBJ_1(ulab_##py_name##_obj, ufunc_##py_name)
// Differs from UFUNC in the output type alone, so a non-zero result becomes True.
#define UPRED(py_name, c_fn)                                                 \
    static vx_obj_t ufunc_##py_name(vx_obj_t x) {                            \
        return ulab_ufunc_call(c_fn, x, ULAB_BOOL);                                    \
    }                                                                        \
    VX_DEFINE_CONST_FUN_OBJ_1(ulab_##py_name##_obj, ufunc_##py_name)

UFUNC(sin, sinf);
UFUNC(cos, cosf);
UFUNC(tan, tanf);
UFUNC(arcsin, asinf);
UFUNC(arccos, acosf);
UFUNC(arctan, atanf);
UFUNC(sinh, sinhf);
UFUNC(cosh, coshf);
UFUNC(tanh, tanhf);
UFUNC(arcsinh, asinhf);
UFUNC(arccosh, acoshf);
UFUNC(arctanh, atanhf);
UFUNC(exp, expf);
UFUNC(exp2, exp2f);
UFUNC(expm1, expm1f);
UFUNC(log, logf);
UFUNC(log2, log2f);
UFUNC(log10, log10f);
UFUNC(log1p, log1pf);
UFUNC(sqrt, sqrtf);
UFUNC(cbrt, cbrtf);
UFUNC(square, squaref);
UFUNC(floor, floorf);
UFUNC(ceil, ceilf);
UFUNC(trunc, truncf);
UFUNC(rint, rintf);
UFUNC(degrees, degreesf);
UFUNC(radians, radiansf);
UPRED(isnan, isnanf_);
UPRED(isinf, isinff_);
UPRED(isfinite, isfinitef_);

// A two-argument float function of broadcast operands.
static vx_obj_t binary_float(uint8_t op, vx_obj_t y, vx_obj_t x) {
    vx_obj_t r = ulab_elementwise(op, y, x, nullptr);
    // A null result means the operator did not accept the operands; here that becomes an
    // exception, so it never reaches the caller as a value.
    if (r == VX_OBJ_NULL) {
        vx_raise_TypeError(VX_ERROR_TEXT("operands must be arrays or numbers"));
    }
    return ulab_return(VX_OBJ_TO_PTR<ulab_ndarray_t>(r));
}

// The order of the arguments matters: y comes first, as in C's atan2f.
static vx_obj_t ufunc_arctan2(vx_obj_t y, vx_obj_t x) {
    return binary_float(ULAB_OP_ATAN2, y, x);
}
VX_DEFINE_CONST_FUN_OBJ_2(ulab_arctan2_obj, ufunc_arctan2);

static vx_obj_t ufunc_hypot(vx_obj_t x, vx_obj_t y) {
    return binary_float(ULAB_OP_HYPOT, x, y);
}
VX_DEFINE_CONST_FUN_OBJ_2(ulab_hypot_obj, ufunc_hypot);

static vx_obj_t ufunc_maximum(vx_obj_t x, vx_obj_t y) {
    return ulab_maximum_minimum(x, y, true);
}
VX_DEFINE_CONST_FUN_OBJ_2(ulab_maximum_obj, ufunc_maximum);

static vx_obj_t ufunc_minimum(vx_obj_t x, vx_obj_t y) {
    return ulab_maximum_minimum(x, y, false);
}
VX_DEFINE_CONST_FUN_OBJ_2(ulab_minimum_obj, ufunc_minimum);

// abs keeps the element type (numpy's absolute; abs of int8 -128 wraps).
static vx_obj_t ufunc_absolute(vx_obj_t x) {
    uint8_t sd;
    if (ulab_scalar_dtype(x, &sd)) {
        // Numbers go to the runtime's own abs, so an int stays an int and does not pass through
        // float.
        return vx_unary_op(VX_UNARY_OP_ABS, x);
    }
    ulab_ndarray_t *a = ulab_from_obj(x, ULAB_NUM_DTYPES);
    // The absolute value of a bool is itself, so bool arrays are simply copied.
    return ulab_return(VX_OBJ_TO_PTR<ulab_ndarray_t>(ulab_unary(a->dtype == ULAB_BOOL ? ULAB_OP_COPY : ULAB_OP_ABS, a)));
}
VX_DEFINE_CONST_FUN_OBJ_1(ulab_absolute_obj, ufunc_absolute);

// around(a, decimals=0): halves go to the even neighbour, as rint does; at
// a negative number of decimals the tens, hundreds, ... are rounded.
// Integer arrays keep their type.
static vx_obj_t numpy_around(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_a, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_decimals, VX_ARG_INT, {.u_int = 0}},
    };
    vx_arg_val_t args[2];
    vx_arg_parse_all(n_args, pos_args, kw_args, 2, allowed_args, args);
    vx_int_t dec = args[1].u_int;
    float scale = 1.0f;
    // The scale is ten to the power of the magnitude of dec, so 2 and -2 both give 100 and the
    // sign is applied later. The cap of 40 bounds the loop for extreme arguments.
    for (vx_int_t i = 0; i < (dec < 0 ? -dec : dec) && i < 40; i++) {
        scale *= 10.0f;
    }
    uint8_t sd;
    // Numbers take the array path as well; this flag remembers to turn the result back into a
    // number at the end.
    bool scalar = ulab_scalar_dtype(args[0].u_obj, &sd);
    ulab_ndarray_t *a = ulab_from_obj(args[0].u_obj, ULAB_NUM_DTYPES);
    bool is_int = a->dtype != ULAB_FLOAT;
    // Integers have no digits after the point, so the values stand, but the caller still gets a
    // new array.
    if (is_int && dec >= 0) {
        ulab_ndarray_t *c = ulab_copy(a, a->dtype);
        return scalar ? ulab_return(c) : VX_OBJ_FROM_PTR(c);
    }
    // The copy is packed float data, which lets the loop index it flat regardless of the shape or
    // strides of a.
    ulab_ndarray_t *f = ulab_copy(a, ULAB_FLOAT);
    float *v = reinterpret_cast<float *>(f->data);
    for (size_t i = 0; i < f->size; i++) {
        // With one decimal 2.25 becomes 22.5, rounds to the even 22 and gives 2.2. With -1
        // decimals 25 becomes 2.5, rounds to 2 and gives 20.
        v[i] = dec >= 0 ? rintf(v[i] * scale) / scale : rintf(v[i] / scale) * scale;
    }
    if (is_int) {
        f = ulab_copy(f, a->dtype);
    }
    return scalar ? ulab_return(f) : VX_OBJ_FROM_PTR(f);
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_around_obj, 0, numpy_around);

// The method a.round(decimals=0) is around with the array first.
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_round_obj, 0, numpy_around);
