// scipy.linalg: solve_triangular and cho_solve.
#include <cstring>

#include "extmod/ulab/ndarray.h"
#include "py/builtin.h"
#include "extmod/ulab/linalg.h"
#include "py/argcheck.h"

// The right-hand side b (n or n x k) as a new float copy, and its column
// count.
static ulab_ndarray_t *rhs(vx_obj_t b_in, size_t n, size_t *cols) {
    ulab_ndarray_t *b = ulab_from_obj(b_in, ULAB_FLOAT);
    if ((b->ndim != 1 && b->ndim != 2) || b->shape[0] != n) {
        vx_raise_ValueError(VX_ERROR_TEXT("shapes of a and b are incompatible"));
    }
    *cols = b->ndim == 2 ? b->shape[1] : 1;
    return ulab_copy(b, ULAB_FLOAT);
}

static ulab_ndarray_t *square(vx_obj_t o) {
    ulab_ndarray_t *a = ulab_from_obj(o, ULAB_FLOAT);
    if (a->ndim != 2 || a->shape[0] != a->shape[1]) {
        vx_raise_ValueError(VX_ERROR_TEXT("expected square matrix"));
    }
    return a;
}

static float *fdata(ulab_ndarray_t *a) {
    return reinterpret_cast<float *>(a->data);
}

// solve_triangular(a, b, trans=0, lower=False, unit_diagonal=False): x with
// a x = b (trans 0 or 'N') or a^T x = b (1 or 'T'), reading only the
// triangle of a that `lower` names.
static vx_obj_t linalg_solve_triangular(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_a, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_b, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_trans, VX_ARG_OBJ, {.u_rom_obj = VX_OBJ_NEW_SMALL_INT(0)}},
        {VX_QSTR_lower, VX_ARG_BOOL, {.u_bool = false}},
        {VX_QSTR_unit_diagonal, VX_ARG_BOOL, {.u_bool = false}},
    };
    vx_arg_val_t args[5];
    vx_arg_parse_all(n_args, pos_args, kw_args, 5, allowed_args, args);
    ulab_ndarray_t *a = square(args[0].u_obj);
    vx_obj_t tr = args[2].u_obj;
    bool transpose;
    if (vx_obj_is_str(tr)) {
        size_t len;
        const char *s = vx_obj_str_get_data(tr, &len);
        if (len != 1 || (s[0] != 'N' && s[0] != 'T')) {
            vx_raise_ValueError(VX_ERROR_TEXT("trans must be 0, 1, 'N' or 'T'"));
        }
        transpose = s[0] == 'T';
    } else {
        vx_int_t t = vx_obj_get_int(tr);
        if (t != 0 && t != 1) {
            vx_raise_ValueError(VX_ERROR_TEXT("trans must be 0, 1, 'N' or 'T'"));
        }
        transpose = t == 1;
    }
    bool lower = args[3].u_bool;
    if (transpose) {
        a = ulab_transpose(a, nullptr);
        lower = !lower;
    }
    a = ulab_contiguous(a, ULAB_FLOAT);
    size_t n = a->shape[0], cols;
    ulab_ndarray_t *b = rhs(args[1].u_obj, n, &cols);
    ulab_solve_triangular(fdata(a), n, lower, args[4].u_bool, fdata(b), cols);
    return VX_OBJ_FROM_PTR(b);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(linalg_solve_triangular_obj, 0, linalg_solve_triangular);

// cho_solve((c, lower), b): x with A x = b for A = c c^T (lower) or c^T c
// (upper), c being A's Cholesky factor. A bare c is taken as the lower
// factor numpy.linalg.cholesky gives.
static vx_obj_t linalg_cho_solve(vx_obj_t c_in, vx_obj_t b_in) {
    bool lower = true;
    vx_obj_t c_obj = c_in;
    if (vx_obj_is_type(c_in, &vx_type_tuple)) {
        vx_obj_t *items;
        vx_obj_get_array_fixed_n(c_in, 2, &items);
        c_obj = items[0];
        lower = vx_obj_is_true(items[1]);
    }
    ulab_ndarray_t *c = ulab_contiguous(square(c_obj), ULAB_FLOAT);
    size_t n = c->shape[0], cols;
    ulab_ndarray_t *b = rhs(b_in, n, &cols);
    ulab_ndarray_t *ct = ulab_contiguous(ulab_transpose(c, nullptr), ULAB_FLOAT);
    // lower: L y = b, then L^T x = y; upper: U^T y = b, then U x = y.
    ulab_solve_triangular(lower ? fdata(c) : fdata(ct), n, true, false, fdata(b), cols);
    ulab_solve_triangular(lower ? fdata(ct) : fdata(c), n, false, false, fdata(b), cols);
    return VX_OBJ_FROM_PTR(b);
}
static VX_DEFINE_CONST_FUN_OBJ_2(linalg_cho_solve_obj, linalg_cho_solve);

static const vx_rom_map_elem_t scipy_linalg_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_ulab_dot_scipy_dot_linalg)},
    {VX_ROM_QSTR(VX_QSTR_cho_solve), VX_ROM_PTR(&linalg_cho_solve_obj)},
    {VX_ROM_QSTR(VX_QSTR_solve_triangular), VX_ROM_PTR(&linalg_solve_triangular_obj)},
};
static VX_DEFINE_CONST_DICT(scipy_linalg_globals, scipy_linalg_globals_table);

const vx_obj_module_t ulab_scipy_linalg_module = {
    {&vx_type_module}, const_cast<vx_obj_dict_t *>(&scipy_linalg_globals)};
VX_REGISTER_MODULE(VX_QSTR_ulab_dot_scipy_dot_linalg, ulab_scipy_linalg_module);
