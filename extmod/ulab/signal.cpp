// Filtering: numpy.convolve and scipy.signal (sosfilt, the cascade of
// second-order sections in transposed direct form II).
#include <cmath>
#include <cstring>

#include "extmod/ulab/ndarray.h"
#include "py/builtin.h"
#include "py/argcheck.h"
#include "py/objstr.h"

// convolve(a, v, mode='full'): the discrete linear convolution, 'same'
// keeping the middle max(len) samples and 'valid' the ones where the two
// overlap fully. The result has the promoted type; integers accumulate in
// 32 bits and wrap, as numpy's arithmetic in the type does.
static vx_obj_t numpy_convolve(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_a, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_v, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_mode, VX_ARG_OBJ, {.u_rom_obj = VX_OBJ_NEW_QSTR(VX_QSTR_full)}},
    };
    vx_arg_val_t args[3];
    vx_arg_parse_all(n_args, pos_args, kw_args, 3, allowed_args, args);
    ulab_ndarray_t *a = ulab_from_obj(args[0].u_obj, ULAB_NUM_DTYPES);
    ulab_ndarray_t *v = ulab_from_obj(args[1].u_obj, ULAB_NUM_DTYPES);
    qstr mode = vx_obj_str_get_qstr(args[2].u_obj);
    if (mode != VX_QSTR_full && mode != VX_QSTR_same && mode != VX_QSTR_valid) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("mode must be one of 'valid', 'same', or 'full' (got '%q')"),
            mode);
    }
    if (a->ndim > 1 || v->ndim > 1) {
        vx_raise_ValueError(VX_ERROR_TEXT("object too deep for desired array"));
    }
    if (a->size == 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("a cannot be empty"));
    }
    if (v->size == 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("v cannot be empty"));
    }
    uint8_t r = ulab_promote(a->dtype, v->dtype);
    uint8_t c = r == ULAB_FLOAT || r == ULAB_INT32 ? ULAB_FLOAT : ULAB_INT32;
    if (v->size > a->size) {
        ulab_ndarray_t *t = a;
        a = v;
        v = t;
    }
    ulab_ndarray_t *ac = ulab_contiguous(a, c);
    ulab_ndarray_t *vc = ulab_contiguous(v, c);
    size_t n = ac->size, m = vc->size;
    size_t full = n + m - 1;
    size_t len = mode == VX_QSTR_full ? full : mode == VX_QSTR_same ? n : n - m + 1;
    size_t start = mode == VX_QSTR_full ? 0 : mode == VX_QSTR_same ? (m - 1) / 2 : m - 1;
    ulab_ndarray_t *out = ulab_new_raw(c, 1, &len);
    for (size_t o = 0; o < len; o++) {
        size_t k = start + o;
        // Terms a[i] v[k - i] for the i where both exist.
        size_t lo = k >= m - 1 ? k - (m - 1) : 0;
        size_t hi = k < n - 1 ? k : n - 1;
        if (c == ULAB_FLOAT) {
            const float *x = reinterpret_cast<const float *>(ac->data), *y = reinterpret_cast<const float *>(vc->data);
            float s = 0;
            for (size_t i = lo; i <= hi; i++) {
                s += x[i] * y[k - i];
            }
            reinterpret_cast<float *>(out->data)[o] = s;
        } else {
            const int32_t *x = reinterpret_cast<const int32_t *>(ac->data);
            const int32_t *y = reinterpret_cast<const int32_t *>(vc->data);
            uint32_t s = 0;
            for (size_t i = lo; i <= hi; i++) {
                s += (uint32_t)x[i] * (uint32_t)y[k - i];
            }
            reinterpret_cast<int32_t *>(out->data)[o] = (int32_t)s;
        }
    }
    if (ulab_materialize(r) != c) {
        out = ulab_copy(out, r);
    }
    return VX_OBJ_FROM_PTR(out);
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_convolve_obj, 0, numpy_convolve);

// sosfilt(sos, x, zi=None): x (1-d) through the sections in turn, each
//   y = b0 x + z0;  z0 = b1 x - a1 y + z1;  z1 = b2 x - a2 y
// with the rows of sos being (b0, b1, b2, 1, a1, a2). With zi (the
// sections' two state values each) the result is (y, zf), the final state,
// which continues the filter on the next block of samples.
static vx_obj_t signal_sosfilt(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_sos, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_x, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_axis, VX_ARG_INT, {.u_int = -1}},
        {VX_QSTR_zi, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[4];
    vx_arg_parse_all(n_args, pos_args, kw_args, 4, allowed_args, args);
    ulab_ndarray_t *sos = ulab_float_arg(args[0].u_obj, 2, 2, VX_QSTR_sos);
    size_t ns = sos->shape[0];
    if (sos->shape[1] != 6) {
        vx_raise_ValueError(VX_ERROR_TEXT("sos array must be shape (n_sections, 6)"));
    }
    const float *c = reinterpret_cast<const float *>(sos->data);
    for (size_t s = 0; s < ns; s++) {
        if (c[s * 6 + 3] != 1.0f) {
            vx_raise_ValueError(VX_ERROR_TEXT("sos[:, 3] should be all ones"));
        }
    }
    ulab_ndarray_t *x = ulab_from_obj(args[1].u_obj, ULAB_FLOAT);
    if (x->ndim != 1) {
        vx_raise_ValueError(VX_ERROR_TEXT("sosfilt filters 1-dimensional signals"));
    }
    if (args[2].u_int != -1 && args[2].u_int != 0) {
        ulab_raise_axis(args[2].u_int, 1);
    }
    size_t zshape[2] = {ns, 2};
    ulab_ndarray_t *zf = ulab_new(ULAB_FLOAT, 2, zshape);
    float *z = reinterpret_cast<float *>(zf->data);
    bool with_state = args[3].u_obj != vx_const_none;
    if (with_state) {
        ulab_ndarray_t *zi = ulab_from_obj(args[3].u_obj, ULAB_FLOAT);
        if (zi->ndim != 2 || zi->shape[0] != ns || zi->shape[1] != 2) {
            char b[48];
            vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("Invalid zi shape. With axis=%d, an input with shape "
                                                                 "%s, and an sos array with %d sections, zi must have "
                                                                 "shape (%d, 2)."),
                (int)args[2].u_int, ulab_shape_text(b, x->ndim, x->shape), (int)ns, (int)ns);
        }
        ulab_assign(zf, zi);
    }
    ulab_ndarray_t *y = ulab_copy(x, ULAB_FLOAT);
    float *v = reinterpret_cast<float *>(y->data);
    size_t n = y->size;
    for (size_t s = 0; s < ns; s++) {
        const float *k = c + s * 6;
        float b0 = k[0], b1 = k[1], b2 = k[2], a1 = k[4], a2 = k[5];
        float z0 = z[2 * s], z1 = z[2 * s + 1];
        for (size_t i = 0; i < n; i++) {
            float xi = v[i];
            float yi = b0 * xi + z0;
            z0 = b1 * xi - a1 * yi + z1;
            z1 = b2 * xi - a2 * yi;
            v[i] = yi;
        }
        z[2 * s] = z0;
        z[2 * s + 1] = z1;
    }
    if (!with_state) {
        return VX_OBJ_FROM_PTR(y);
    }
    vx_obj_t items[2] = {VX_OBJ_FROM_PTR(y), VX_OBJ_FROM_PTR(zf)};
    return vx_obj_new_tuple(2, items);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(signal_sosfilt_obj, 0, signal_sosfilt);

static const vx_rom_map_elem_t signal_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_ulab_dot_scipy_dot_signal)},
    {VX_ROM_QSTR(VX_QSTR_sosfilt), VX_ROM_PTR(&signal_sosfilt_obj)},
};
static VX_DEFINE_CONST_DICT(signal_globals, signal_globals_table);

const vx_obj_module_t ulab_scipy_signal_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&signal_globals)};
VX_REGISTER_MODULE(VX_QSTR_ulab_dot_scipy_dot_signal, ulab_scipy_signal_module);
