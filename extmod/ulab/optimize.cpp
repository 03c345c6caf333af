// scipy.optimize: bisect and newton (roots of a function of one variable)
// and fmin (the Nelder-Mead simplex minimiser), following scipy's steps in
// single precision. Tolerances below what single precision can resolve are
// met at single precision: an iteration that no longer moves has converged.
#include <cmath>
#include <cstring>

#include "extmod/ulab/ndarray.h"
#include "py/builtin.h"
#include "py/argcheck.h"
#include "py/vxprint.h"

// Turns Python-level calls into iterative searches on C floats, calling the user's function back
// for each value. Each entry point parses its arguments, replaces omitted ones with defaults, then
// loops under an iteration limit. The root finders go through call_float and end in
// raise_no_convergence when the limit is spent, while the minimiser goes through call_point, which
// also counts calls, and returns its best point even when its budget runs out. No state survives
// between calls; the working values live in locals or in one block that the minimiser allocates.
// The table at the end exposes the three functions as a module.
static float call_float(vx_obj_t f, float x) {
    return vx_obj_get_float(vx_call_function_1(f, vx_obj_new_float(x)));
}

// Must not return: the root finders end with this call in place of a return value.
VX_NORETURN static void raise_no_convergence(vx_int_t iterations, float value) {
    char buf[24];
    vx_format_float(value, buf, sizeof(buf), 'g', 99, 0);
    vx_raise_msg_varg(&vx_type_RuntimeError, VX_ERROR_TEXT("Failed to converge after %d iterations, value is %s"),
        (int)iterations, buf);
}

// bisect(f, a, b, xtol=2e-12, rtol=8.9e-16, maxiter=100): halves [a, b]
// while f changes sign across it.
static vx_obj_t optimize_bisect(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    // The order here fixes the indices used on args below, so an entry added in the middle shifts
    // the later ones.
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_f, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_a, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_b, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_xtol, VX_ARG_OBJ, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_rtol, VX_ARG_OBJ, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_maxiter, VX_ARG_INT, {.u_int = 100}},
    };
    vx_arg_val_t args[6];
    vx_arg_parse_all(n_args, pos_args, kw_args, 6, allowed_args, args);
    vx_obj_t f = args[0].u_obj;
    float xa = vx_obj_get_float(args[1].u_obj), xb = vx_obj_get_float(args[2].u_obj);
    // A null object marks an omitted tolerance, so the float default is filled in here and not in
    // the table.
    float xtol = args[3].u_obj == VX_OBJ_NULL ? 2e-12f : vx_obj_get_float(args[3].u_obj);
    float rtol = args[4].u_obj == VX_OBJ_NULL ? 8.881784197001252e-16f : vx_obj_get_float(args[4].u_obj);
    // Written as a negated comparison so that a NaN tolerance is rejected too.
    if (!(xtol > 0)) {
        vx_raise_ValueError(VX_ERROR_TEXT("xtol too small (<= 0)"));
    }
    float fa = call_float(f, xa), fb = call_float(f, xb);
    // A product of zero passes, which lets the next two tests return an endpoint that is itself a
    // root.
    if (fa * fb > 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("f(a) and f(b) must have different signs"));
    }
    if (fa == 0) {
        return vx_obj_new_float(xa);
    }
    if (fb == 0) {
        return vx_obj_new_float(xb);
    }
    // The step keeps its sign, so a may be greater than b. With f(x) = x - 1.5 on [0, 2], the
    // first step of 1 gives f(1) = -0.5, the same sign as f(0), so xa becomes 1; the next step of
    // 0.5 lands on 1.5 and returns.
    float dm = xb - xa;
    float xm = xa;
    for (vx_int_t i = 0; i < args[5].u_int; i++) {
        dm *= 0.5f;
        xm = xa + dm;
        float fm = call_float(f, xm);
        // xa only moves to points where f has the sign of fa, so fa serves as a sign reference and
        // needs no refresh. When the sign differs, xa stays and the halved step alone shrinks the
        // interval.
        if (fm * fa >= 0) {
            xa = xm;
        }
        // With the default tolerances an interval of width 1 near zero needs 39 halvings, as 2^-39
        // is about 1.8e-12, well within the default limit of 100.
        if (fm == 0 || fabsf(dm) < xtol + rtol * fabsf(xm)) {
            return vx_obj_new_float(xm);
        }
    }
    raise_no_convergence(args[5].u_int, xm);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(optimize_bisect_obj, 0, optimize_bisect);

// Whether two successive estimates agree to the tolerance, or as well as
// the function can tell: it sees its argument as a Python float, whose
// object word keeps 22 bits of the mantissa, so estimates closer than a few
// steps of that are the same point to it.
static bool close_enough(float p, float p0, float tol, float rtol) {
    float d = fabsf(p - p0);
    // The second test is a relative floor of about 3.8e-6, or 7.6e-6 at p = 2. It uses <= so that
    // two identical estimates pass even at p = 0, where the floor itself is zero.
    return d < tol + rtol * fabsf(p) || d <= 32 * 1.1920929e-7f * fabsf(p);
}

// newton(func, x0, fprime=None, tol=1.48e-8, maxiter=50, rtol=0): Newton's
// method with the derivative, the secant method without it.
static vx_obj_t optimize_newton(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_func, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_x0, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_fprime, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_args, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_tol, VX_ARG_OBJ, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_maxiter, VX_ARG_INT, {.u_int = 50}},
        {VX_QSTR_rtol, VX_ARG_OBJ, {.u_rom_obj = VX_OBJ_NULL}},
    };
    vx_arg_val_t args[7];
    vx_arg_parse_all(n_args, pos_args, kw_args, 7, allowed_args, args);
    vx_obj_t f = args[0].u_obj, fprime = args[2].u_obj;
    // The args keyword is accepted only as None, so a caller who passes extra arguments gets an
    // error instead of having them ignored.
    if (args[3].u_obj != vx_const_none) {
        vx_raise_NotImplementedError(VX_ERROR_TEXT("newton: extra arguments are not supported"));
    }
    float tol = args[4].u_obj == VX_OBJ_NULL ? 1.48e-8f : vx_obj_get_float(args[4].u_obj);
    float rtol = args[6].u_obj == VX_OBJ_NULL ? 0.0f : vx_obj_get_float(args[6].u_obj);
    vx_int_t maxiter = args[5].u_int;
    if (tol <= 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("tol too small (<= 0)"));
    }
    if (maxiter < 1) {
        vx_raise_ValueError(VX_ERROR_TEXT("maxiter must be greater than 0"));
    }
    float p0 = vx_obj_get_float(args[1].u_obj);
    if (fprime != vx_const_none) {
        for (vx_int_t i = 0; i < maxiter; i++) {
            float fval = call_float(f, p0);
            // Tested before the derivative, so a root where the curve is flat, such as x*x at 0,
            // is returned and does not raise the zero-derivative error.
            if (fval == 0) {
                return vx_obj_new_float(p0);
            }
            float fder = call_float(fprime, p0);
            if (fder == 0) {
                vx_raise_RuntimeError(VX_ERROR_TEXT("Derivative was zero."));
            }
            // For x*x - 2 from p0 = 1 this gives 1 - (-1)/2 = 1.5.
            float p = p0 - fval / fder;
            if (close_enough(p, p0, tol, rtol)) {
                return vx_obj_new_float(p);
            }
            p0 = p;
        }
        raise_no_convergence(maxiter, p0);
    }
    const float eps = 1e-4f;
    // The secant needs a second point. The relative part scales with x0 and the absolute part
    // keeps the points apart when x0 is 0: 0 gives 0.0001, 1 gives 1.0002 and -1 gives -1.0002.
    float p1 = p0 * (1 + eps);
    p1 += p1 >= 0 ? eps : -eps;
    float q0 = call_float(f, p0), q1 = call_float(f, p1);
    // Swaps points and values together, so that p0 starts with the smaller magnitude of f.
    if (fabsf(q1) < fabsf(q0)) {
        float t = p0;
        p0 = p1;
        p1 = t;
        t = q0;
        q0 = q1;
        q1 = t;
    }
    for (vx_int_t i = 0; i < maxiter; i++) {
        // Equal values make the secant line flat and the denominator below zero, so this test has
        // to come before the division.
        if (q1 == q0) {
            return vx_obj_new_float((p1 + p0) / 2);
        }
        // Dividing by the value of larger magnitude keeps the ratio within -1 to 1 and, with equal
        // values excluded, the denominator above zero. For x*x - 2 with points 1 and 2 the values
        // are -1 and 2, giving (0.5 * 2 + 1) / 1.5 = 1.333.
        float p = fabsf(q1) > fabsf(q0) ? (-q0 / q1 * p1 + p0) / (1 - q0 / q1) : (-q1 / q0 * p0 + p1) / (1 - q1 / q0);
        if (close_enough(p, p1, tol, rtol)) {
            return vx_obj_new_float(p);
        }
        // The older point is dropped whatever the signs are, so the two points need not bracket
        // the root.
        p0 = p1;
        q0 = q1;
        p1 = p;
        q1 = call_float(f, p1);
    }
    raise_no_convergence(maxiter, p1);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(optimize_newton_obj, 0, optimize_newton);

// f at the point x (n floats), which it receives as a new array.
static float call_point(vx_obj_t f, const float *x, size_t n, size_t *calls) {
    // A fresh array for each call means a function that modifies or keeps its argument cannot
    // disturb the simplex.
    ulab_ndarray_t *a = ulab_new_1d(ULAB_FLOAT, n);
    memcpy(a->data, x, n * sizeof(float));
    (*calls)++;
    return vx_obj_get_float(vx_call_function_1(f, VX_OBJ_FROM_PTR(a)));
}

// Orders the simplex's points by their values (stably).
static void sort_simplex(float *sim, float *fsim, size_t n, float *tmp) {
    // Insertion sort over n + 1 rows, moving each row with its value. tmp must hold n floats
    // outside sim, because the shifts overwrite row i. The strict comparison below leaves equal
    // values in their existing order.
    for (size_t i = 1; i <= n; i++) {
        float fv = fsim[i];
        memcpy(tmp, sim + i * n, n * sizeof(float));
        size_t j = i;
        while (j > 0 && fsim[j - 1] > fv) {
            fsim[j] = fsim[j - 1];
            memcpy(sim + j * n, sim + (j - 1) * n, n * sizeof(float));
            j--;
        }
        fsim[j] = fv;
        memcpy(sim + j * n, tmp, n * sizeof(float));
    }
}

// fmin(func, x0, xtol=1e-4, ftol=1e-4, maxiter=None, maxfun=None, disp=False):
// the Nelder-Mead simplex search from x0 (reflection 1, expansion 2,
// contraction and shrinkage 1/2), returning the best point as an array.
static vx_obj_t optimize_fmin(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_func, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_x0, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_xtol, VX_ARG_OBJ, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_ftol, VX_ARG_OBJ, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_maxiter, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_maxfun, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_disp, VX_ARG_BOOL, {.u_bool = false}},
    };
    vx_arg_val_t args[7];
    vx_arg_parse_all(n_args, pos_args, kw_args, 7, allowed_args, args);
    vx_obj_t f = args[0].u_obj;
    ulab_ndarray_t *x0 = ulab_contiguous(ulab_from_obj(args[1].u_obj, ULAB_FLOAT), ULAB_FLOAT);
    size_t n = x0->size;
    if (n == 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("x0 must not be empty"));
    }
    float xtol = args[2].u_obj == VX_OBJ_NULL ? 1e-4f : vx_obj_get_float(args[2].u_obj);
    float ftol = args[3].u_obj == VX_OBJ_NULL ? 1e-4f : vx_obj_get_float(args[3].u_obj);
    size_t maxiter = args[4].u_obj == vx_const_none ? n * 200 : (size_t)vx_obj_get_int(args[4].u_obj);
    size_t maxfun = args[5].u_obj == vx_const_none ? n * 200 : (size_t)vx_obj_get_int(args[5].u_obj);
    // One block holds the n + 1 points, their values and five work vectors of n floats, so a
    // single free releases them. For n = 2 that is 6 + 3 + 10 = 19 floats.
    float *sim = m_new(float, (n + 1) * n + (n + 1) + 5 * n);
    float *fsim = sim + (n + 1) * n;
    float *xbar = fsim + n + 1, *xr = xbar + n, *xe = xr + n, *xc = xe + n, *tmp = xc + n;
    const float *start = reinterpret_cast<const float *>(x0->data);
    for (size_t k = 0; k <= n; k++) {
        memcpy(sim + k * n, start, n * sizeof(float));
        if (k > 0) {
            // Point k differs from the start in coordinate k - 1 only, which gives the simplex
            // extent along each axis. A zero cannot be scaled, so it gets a small fixed value: (2,
            // 0) yields (2, 0), (2.1, 0) and (2, 0.00025).
            float &y = sim[k * n + k - 1];
            y = y != 0 ? 1.05f * y : 0.00025f;
        }
    }
    size_t calls = 0;
    for (size_t k = 0; k <= n; k++) {
        fsim[k] = call_point(f, sim + k * n, n, &calls);
    }
    sort_simplex(sim, fsim, n, tmp);
    // Sorting moves contents between rows, so this pointer to the last row finds the worst point
    // again after every sort.
    float *worst = sim + n * n;
    // Counting starts at 1, so maxiter = 10 allows nine passes. Budgets are checked only between
    // passes, and a pass can overrun maxfun: with n = 2 a reflection, a contraction and a shrink
    // take four calls.
    for (size_t it = 1; calls < maxfun && it < maxiter; it++) {
        // dx is the largest coordinate distance from the best point and df the largest difference
        // from its value; both must be small, since a flat region alone would satisfy df.
        float dx = 0, df = 0;
        for (size_t k = 1; k <= n; k++) {
            for (size_t j = 0; j < n; j++) {
                float d = fabsf(sim[k * n + j] - sim[j]);
                dx = d > dx ? d : dx;
            }
            float d = fabsf(fsim[0] - fsim[k]);
            df = d > df ? d : df;
        }
        if (dx <= xtol && df <= ftol) {
            break;
        }
        for (size_t j = 0; j < n; j++) {
            float s = 0;
            // Stops before row n: the centroid leaves out the worst point, which is then mirrored
            // through it. In one dimension, centroid 1 and worst 3 reflect to -1.
            for (size_t k = 0; k < n; k++) {
                s += sim[k * n + j];
            }
            xbar[j] = s / (float)n;
            xr[j] = 2 * xbar[j] - worst[j];
        }
        float fxr = call_point(f, xr, n, &calls);
        bool shrink = false;
        // The cases rely on fsim being sorted. A NaN from the function fails each comparison here
        // and ends in the inside contraction.
        if (fxr < fsim[0]) {
            for (size_t j = 0; j < n; j++) {
                // Goes twice as far from the centroid as the reflection: with centroid 1 and worst
                // 3, to -3.
                xe[j] = 3 * xbar[j] - 2 * worst[j];
            }
            float fxe = call_point(f, xe, n, &calls);
            if (fxe < fxr) {
                memcpy(worst, xe, n * sizeof(float));
                fsim[n] = fxe;
            } else {
                memcpy(worst, xr, n * sizeof(float));
                fsim[n] = fxr;
            }
        } else if (fxr < fsim[n - 1]) {
            memcpy(worst, xr, n * sizeof(float));
            fsim[n] = fxr;
        } else if (fxr < fsim[n]) {
            for (size_t j = 0; j < n; j++) {
                // The reflection beats only the worst point, so this tries halfway between
                // centroid and reflection: 0 in the same example.
                xc[j] = 1.5f * xbar[j] - 0.5f * worst[j];
            }
            float fxc = call_point(f, xc, n, &calls);
            if (fxc <= fxr) {
                memcpy(worst, xc, n * sizeof(float));
                fsim[n] = fxc;
            } else {
                shrink = true;
            }
        } else {
            for (size_t j = 0; j < n; j++) {
                // The reflection was no improvement, so this tries halfway between centroid and
                // worst point: 2 in the same example.
                xc[j] = 0.5f * xbar[j] + 0.5f * worst[j];
            }
            float fxcc = call_point(f, xc, n, &calls);
            if (fxcc < fsim[n]) {
                memcpy(worst, xc, n * sizeof(float));
                fsim[n] = fxcc;
            } else {
                shrink = true;
            }
        }
        if (shrink) {
            // Starts at 1 because the best point stays where it is and keeps its value; the others
            // move halfway towards it and need n new calls.
            for (size_t k = 1; k <= n; k++) {
                for (size_t j = 0; j < n; j++) {
                    sim[k * n + j] = sim[j] + 0.5f * (sim[k * n + j] - sim[j]);
                }
                fsim[k] = call_point(f, sim + k * n, n, &calls);
            }
        }
        // Restores the order that the next pass and the final copy depend on, with the best point
        // in row 0.
        sort_simplex(sim, fsim, n, tmp);
    }
    ulab_ndarray_t *out = ulab_new_1d(ULAB_FLOAT, n);
    // Row 0 is the best point found; it is copied out before the block is freed.
    memcpy(out->data, sim, n * sizeof(float));
    m_free(sim);
    return VX_OBJ_FROM_PTR(out);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(optimize_fmin_obj, 0, optimize_fmin);

static const vx_rom_map_elem_t optimize_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_ulab_dot_scipy_dot_optimize)},
    {VX_ROM_QSTR(VX_QSTR_bisect), VX_ROM_PTR(&optimize_bisect_obj)},
    {VX_ROM_QSTR(VX_QSTR_fmin), VX_ROM_PTR(&optimize_fmin_obj)},
    {VX_ROM_QSTR(VX_QSTR_newton), VX_ROM_PTR(&optimize_newton_obj)},
};
static VX_DEFINE_CONST_DICT(optimize_globals, optimize_globals_table);

const vx_obj_module_t ulab_scipy_optimize_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&optimize_globals)};
// The name registered here matches the table's __name__ entry, so a rename has to change both.
VX_REGISTER_MODULE(VX_QSTR_ulab_dot_scipy_dot_optimize, ulab_scipy_optimize_module);
