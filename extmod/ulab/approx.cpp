// Interpolation and fitting: interp, trapz, polyfit and polyval.
#include <cmath>
#include <cstring>

#include "extmod/ulab/ndarray.h"
#include "extmod/ulab/linalg.h"
#include "py/argcheck.h"

// A float array argument (any shape), C-ordered.
static ulab_ndarray_t *floats(vx_obj_t o) {
    return ulab_contiguous(ulab_from_obj(o, ULAB_FLOAT), ULAB_FLOAT);
}

// The cast checks neither dtype nor strides, so it is only right for arrays that came through
// floats(), whose elements are packed floats that can be indexed directly.
static const float *fdata(const ulab_ndarray_t *a) {
    return reinterpret_cast<const float *>(a->data);
}

// interp(x, xp, fp, left=None, right=None): piecewise-linear interpolation
// on the increasing points xp, with left and right (default fp[0] and
// fp[-1]) outside them. The formula is numpy's, including its fall-backs
// when a slope overflows.
static vx_obj_t numpy_interp(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_x, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_xp, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_fp, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_left, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_right, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[5];
    vx_arg_parse_all(n_args, pos_args, kw_args, 5, allowed_args, args);
    uint8_t sd;
    // Noted before floats() turns the argument into an array: it decides at the end whether a
    // plain number or the array is returned.
    bool scalar = ulab_scalar_dtype(args[0].u_obj, &sd);
    ulab_ndarray_t *x = floats(args[0].u_obj);
    ulab_ndarray_t *xp = floats(args[1].u_obj);
    ulab_ndarray_t *fp = floats(args[2].u_obj);
    if (xp->ndim != 1 || fp->ndim != 1) {
        vx_raise_ValueError(VX_ERROR_TEXT("object too deep for desired array"));
    }
    size_t n = xp->size;
    if (fp->size != n) {
        vx_raise_ValueError(VX_ERROR_TEXT("fp and xp are not of the same length."));
    }
    if (n == 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("array of sample points is empty"));
    }
    const float *dx = fdata(xp), *dy = fdata(fp);
    float lval = args[3].u_obj == vx_const_none ? dy[0] : vx_obj_get_float(args[3].u_obj);
    float rval = args[4].u_obj == vx_const_none ? dy[n - 1] : vx_obj_get_float(args[4].u_obj);
    ulab_ndarray_t *out = ulab_new(ULAB_FLOAT, x->ndim, x->shape);
    float *o = reinterpret_cast<float *>(out->data);
    const float *xs = fdata(x);
    for (size_t i = 0; i < x->size; i++) {
        float v = xs[i];
        // This case has to come before the NaN test below: a NaN fails both comparisons and gets
        // dy[0], while with two or more points a NaN stays NaN.
        if (n == 1) {
            // One point: left of it, at it (NaN included) and right of it.
            o[i] = v < dx[0] ? lval : v > dx[0] ? rval : dy[0];
            continue;
        }
        // NaN must leave here. Every comparison with it is false, so the search would end at j =
        // 0, and the last fall-back would return dy[0] whenever dy[0] equals dy[1].
        if (v != v) {
            o[i] = v;
            continue;
        }
        if (v > dx[n - 1]) {
            o[i] = rval;
            continue;
        }
        if (v < dx[0]) {
            o[i] = lval;
            continue;
        }
        // The last j with dx[j] <= v.
        size_t lo = 0, hi = n;
        // Binary search that keeps dx[lo] <= v, and either hi == n or dx[hi] > v; the v < dx[0]
        // exit above makes this true at the start. With dx = {0, 1, 3, 7} and v = 4, mid = 2 moves
        // lo to 2, mid = 3 moves hi to 3, and j is 2.
        while (hi - lo > 1) {
            size_t mid = (lo + hi) / 2;
            if (dx[mid] <= v) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        size_t j = lo;
        // The last point has no right neighbour, so this test must come before dx[j + 1] is read.
        // An exact hit returns dy[j] without arithmetic, as an infinite slope times zero would
        // give NaN.
        if (j == n - 1 || dx[j] == v) {
            o[i] = dy[j];
            continue;
        }
        // Between the points (3, 10) and (7, 20), v = 4 gives a slope of 2.5 and r = 12.5.
        float slope = (dy[j + 1] - dy[j]) / (dx[j + 1] - dx[j]);
        float r = slope * (v - dx[j]) + dy[j];
        // A NaN from the left end is tried again from the right end. If that is NaN too and both
        // ends are equal, as with two infinities of the same sign, their common value is the
        // result.
        if (r != r) {
            r = slope * (v - dx[j + 1]) + dy[j + 1];
            if (r != r && dy[j] == dy[j + 1]) {
                r = dy[j];
            }
        }
        o[i] = r;
    }
    return scalar ? vx_obj_new_float(o[0]) : VX_OBJ_FROM_PTR(out);
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_interp_obj, 0, numpy_interp);

// trapz(y, x=None, dx=1.0, axis=-1): the trapezoidal rule along the axis,
// with spacing dx or the differences of the 1-d x.
static vx_obj_t numpy_trapz(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_y, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_x, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_dx, VX_ARG_OBJ, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_axis, VX_ARG_INT, {.u_int = -1}},
    };
    vx_arg_val_t args[4];
    vx_arg_parse_all(n_args, pos_args, kw_args, 4, allowed_args, args);
    ulab_ndarray_t *y = ulab_from_obj(args[0].u_obj, ULAB_FLOAT);
    if (y->ndim == 0) {
        ulab_raise_axis(args[3].u_int, 0);
    }
    size_t axis = ulab_axis_arg(VX_OBJ_NEW_SMALL_INT(args[3].u_int), y->ndim);
    size_t len = y->shape[axis];
    ulab_ndarray_t *x = nullptr;
    // An omitted dx is recognised by VX_OBJ_NULL, not by None. When x is given, its differences
    // are used in the loop instead of this value.
    float dx = args[2].u_obj == VX_OBJ_NULL ? 1.0f : vx_obj_get_float(args[2].u_obj);
    if (args[1].u_obj != vx_const_none) {
        x = floats(args[1].u_obj);
        if (x->ndim != 1 || x->size != len) {
            vx_raise_ValueError(VX_ERROR_TEXT("x must be 1-dimensional with the length of y along the axis"));
        }
    }
    // The result first keeps y's number of dimensions, with length 1 along the axis, so that y and
    // out can be walked together with one output cell per lane. For y of shape (2, 5, 3) and axis
    // 1 this is (2, 1, 3), reshaped to (2, 3) at the end.
    size_t shape[ULAB_MAX_DIMS];
    for (size_t d = 0; d < y->ndim; d++) {
        shape[d] = d == axis ? 1 : y->shape[d];
    }
    ulab_ndarray_t *out = ulab_new(ULAB_FLOAT, y->ndim, shape);
    ulab_ndarray_t *ops[2] = {y, out};
    // y has not gone through floats(), so its elements are read by its own dtype and the lane's
    // stride.
    uint8_t dt = y->dtype;
    ulab_lanes(2, ops, axis, [&](byte *const *p, const int32_t *s, const size_t *n) {
        // The terms are dealt out in turn to four partial sums, which are added in pairs at the
        // end; changing the grouping can change the rounding. For y = {1, 2, 4} and dx = 1, acc[1]
        // gets 1.5 and acc[2] gets 3, together 4.5. A lane of one element has no term and gives 0.
        float acc[4] = {0, 0, 0, 0};
        float prev = 0;
        for (size_t i = 0; i < n[0]; i++) {
            float v = ulab_get_float(dt, p[0] + (int32_t)i * s[0]);
            if (i) {
                float d = x ? fdata(x)[i] - fdata(x)[i - 1] : dx;
                acc[i & 3] += d * (v + prev) / 2.0f;
            }
            prev = v;
        }
        *reinterpret_cast<float *>(p[1]) = (acc[0] + acc[1]) + (acc[2] + acc[3]);
    });
    if (y->ndim == 1) {
        return vx_obj_new_float(*reinterpret_cast<float *>(out->data));
    }
    size_t oshape[ULAB_MAX_DIMS];
    size_t nd = 0;
    for (size_t d = 0; d < y->ndim; d++) {
        if (d != axis) {
            oshape[nd++] = y->shape[d];
        }
    }
    return VX_OBJ_FROM_PTR(ulab_reshape(out, nd, oshape));
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_trapz_obj, 0, numpy_trapz);

// polyval(p, x): p[0] * x**(n-1) + ... + p[n-1] by Horner's rule; a number
// for a number, else a float array of x's shape.
static vx_obj_t numpy_polyval(vx_obj_t p_in, vx_obj_t x_in) {
    ulab_ndarray_t *p = floats(p_in);
    if (p->ndim != 1) {
        vx_raise_ValueError(VX_ERROR_TEXT("p must be 1-dimensional"));
    }
    uint8_t sd;
    bool scalar = ulab_scalar_dtype(x_in, &sd);
    ulab_ndarray_t *x = floats(x_in);
    ulab_ndarray_t *out = ulab_new(ULAB_FLOAT, x->ndim, x->shape);
    const float *c = fdata(p);
    const float *xs = fdata(x);
    float *o = reinterpret_cast<float *>(out->data);
    for (size_t i = 0; i < x->size; i++) {
        // For p = {2, 3, 4} and x = 5, y goes 2, 13, 69. An empty p gives 0 for every x.
        float y = 0;
        for (size_t k = 0; k < p->size; k++) {
            y = y * xs[i] + c[k];
        }
        o[i] = y;
    }
    return scalar ? vx_obj_new_float(o[0]) : VX_OBJ_FROM_PTR(out);
}
VX_DEFINE_CONST_FUN_OBJ_2(ulab_polyval_obj, numpy_polyval);

// polyfit(x, y, deg): the least-squares polynomial, highest power first.
// The columns of the Vandermonde matrix are scaled to unit length (as numpy
// scales them) and the system is solved by Householder QR.
static vx_obj_t numpy_polyfit(vx_obj_t x_in, vx_obj_t y_in, vx_obj_t deg_in) {
    ulab_ndarray_t *x = floats(x_in);
    ulab_ndarray_t *y = floats(y_in);
    vx_int_t deg = vx_obj_get_int(deg_in);
    // Must precede the computation of n, where deg is cast to an unsigned type.
    if (deg < 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("expected deg >= 0"));
    }
    if (x->ndim != 1) {
        vx_raise_TypeError(VX_ERROR_TEXT("expected 1D vector for x"));
    }
    if (x->size == 0) {
        vx_raise_TypeError(VX_ERROR_TEXT("expected non-empty vector for x"));
    }
    if (y->ndim != 1) {
        vx_raise_TypeError(VX_ERROR_TEXT("expected 1D or 2D array for y"));
    }
    if (y->size != x->size) {
        vx_raise_TypeError(VX_ERROR_TEXT("expected x and y to have same length"));
    }
    size_t m = x->size, n = (size_t)deg + 1;
    // Fewer points than coefficients would leave the system underdetermined; m == n is still
    // accepted.
    if (m < n) {
        vx_raise_ValueError(VX_ERROR_TEXT("polyfit needs at least deg + 1 points"));
    }
    // One block holds the m by n matrix, scale (n), tau (n) and the right-hand side b (m), so the
    // single m_free(a) releases all four. For m = 5 and n = 3 that is 15 + 3 + 3 + 5 = 26 floats.
    float *a = m_new(float, m * n + n + n + m);
    float *scale = a + m * n;
    float *tau = scale + n;
    float *b = tau + n;
    const float *xs = fdata(x);
    for (size_t i = 0; i < m; i++) {
        float v = 1;
        // Filled from the right so that the powers rise towards column 0: x = 2 with n = 3 gives
        // the row 4, 2, 1. This is what puts the highest power first in the result.
        for (size_t j = n; j-- > 0;) {
            a[i * n + j] = v;
            v *= xs[i];
        }
        b[i] = fdata(y)[i];
    }
    for (size_t j = 0; j < n; j++) {
        float s = 0;
        for (size_t i = 0; i < m; i++) {
            s += a[i * n + j] * a[i * n + j];
        }
        s = sqrtf(s);
        // A column is all zero when, for example, every x is 0 and the power is above 0; a scale
        // of 1 then avoids dividing by zero.
        scale[j] = s == 0 ? 1 : s;
        for (size_t i = 0; i < m; i++) {
            a[i * n + j] /= scale[j];
        }
    }
    // These three calls depend on their order: the factorisation works in a and tau, the second
    // call uses both to transform b, and the triangular solve leaves the n scaled coefficients at
    // the start of b.
    ulab_householder_qr(a, m, n, tau);
    ulab_apply_qt(a, m, n, tau, b, 1);
    ulab_solve_triangular(a, n, false, false, b, 1);
    ulab_ndarray_t *out = ulab_new_1d(ULAB_FLOAT, n);
    float *c = reinterpret_cast<float *>(out->data);
    // The solution belongs to the scaled columns, so each coefficient is divided by its column's
    // scale: a solved 6 for a column of length 4 becomes 1.5.
    for (size_t j = 0; j < n; j++) {
        c[j] = b[j] / scale[j];
    }
    // Only now, since b and scale, read by the loop above, lie inside this block.
    m_free(a);
    return VX_OBJ_FROM_PTR(out);
}
VX_DEFINE_CONST_FUN_OBJ_3(ulab_polyfit_obj, numpy_polyfit);
