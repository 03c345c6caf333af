// Rearranging and selecting: diff, roll, flip (a view), clip, where and
// nonzero.
#include <cstring>

#include "extmod/ulab/ndarray.h"
#include "extmod/ulab/binop.h"
#include "py/argcheck.h"

// A view of a with axis limited to [start, start + len).
static ulab_ndarray_t *axis_slice(ulab_ndarray_t *a, size_t axis, size_t start, size_t len) {
    // Only the extent of one axis and the start address change; the strides are kept, so the slice
    // shares a's memory. For a (3, 4) int16 array with strides (8, 2), axis 1, start 1 and len 3
    // give shape (3, 3) beginning 2 bytes further on. The caller must keep start + len within the
    // axis, as nothing here checks it.
    size_t shape[ULAB_MAX_DIMS];
    for (size_t d = 0; d < a->ndim; d++) {
        shape[d] = d == axis ? len : a->shape[d];
    }
    return ulab_view(a, a->ndim, shape, a->strides, ulab_data(a) + (int32_t)start * a->strides[axis]);
}

// diff(a, n=1, axis=-1): n-th differences along the axis, in a's type
// (integers wrap; booleans give "not equal").
static vx_obj_t numpy_diff(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_a, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_n, VX_ARG_INT, {.u_int = 1}},
        {VX_QSTR_axis, VX_ARG_INT, {.u_int = -1}},
    };
    vx_arg_val_t args[3];
    vx_arg_parse_all(n_args, pos_args, kw_args, 3, allowed_args, args);
    ulab_ndarray_t *a = ulab_from_obj(args[0].u_obj, ULAB_NUM_DTYPES);
    vx_int_t n = args[1].u_int;
    if (n < 0) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("order must be non-negative but got %d"), (int)n);
    }
    // Order zero hands back the converted argument before the dimension check, so a 0-d input is
    // accepted here and refused from order one up.
    if (n == 0) {
        return VX_OBJ_FROM_PTR(a);
    }
    if (a->ndim == 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("diff requires input that is at least one dimensional"));
    }
    size_t axis = ulab_axis_arg(VX_OBJ_NEW_SMALL_INT(args[2].u_int), a->ndim);
    // Each pass shortens the axis by one and feeds its result to the next: [1, 4, 9, 16] with n =
    // 2 becomes [3, 5, 7] and then [2, 2]. Once the axis is empty it stays empty.
    for (vx_int_t k = 0; k < n; k++) {
        size_t len = a->shape[axis];
        // len is unsigned, so an empty axis must not reach len - 1, which would wrap to a huge
        // extent.
        size_t m = len ? len - 1 : 0;
        ulab_ndarray_t *hi = axis_slice(a, axis, len ? 1 : 0, m);
        ulab_ndarray_t *lo = axis_slice(a, axis, 0, m);
        // The choice is made again in each pass from the dtype of the latest result. For booleans
        // [True, True, False] gives [False, True].
        uint8_t op = a->dtype == ULAB_BOOL ? ULAB_OP_NE : ULAB_OP_SUB;
        a = VX_OBJ_TO_PTR<ulab_ndarray_t>(ulab_elementwise(op, VX_OBJ_FROM_PTR(hi), VX_OBJ_FROM_PTR(lo), nullptr));
    }
    return VX_OBJ_FROM_PTR(a);
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_diff_obj, 0, numpy_diff);

// roll(a, shift, axis=None): elements move shift places along the axis
// (of the flattened array for None), wrapping around.
static vx_obj_t numpy_roll(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_a, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_shift, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_axis, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[3];
    vx_arg_parse_all(n_args, pos_args, kw_args, 3, allowed_args, args);
    ulab_ndarray_t *a = ulab_from_obj(args[0].u_obj, ULAB_NUM_DTYPES);
    ulab_ndarray_t *src = a;
    size_t axis = 0;
    // A 0-d array has no axis to roll along, so it takes the flattened path too, and an axis given
    // for it is not looked at.
    if (args[2].u_obj == vx_const_none || a->ndim == 0) {
        size_t n = a->size;
        src = ulab_reshape(a, 1, &n);
    } else {
        axis = ulab_axis_arg(args[2].u_obj, a->ndim);
    }
    ulab_ndarray_t *out = ulab_new(src->dtype, src->ndim, src->shape);
    size_t len = src->shape[axis];
    // An empty axis would make the remainder below divide by zero; there is nothing to move in
    // that case anyway.
    if (len) {
        // The remainder keeps the sign of the shift, so negative results are lifted by len. With
        // len 5, a shift of 7 gives s = 2 and a shift of -1 gives s = 4, which leaves s in [0,
        // len).
        vx_int_t sh = args[1].u_int % (vx_int_t)len;
        size_t s = (size_t)(sh < 0 ? sh + (vx_int_t)len : sh);
        // The two assignments fill out completely between them: [0, 1, 2, 3, 4] with s = 2 first
        // puts 0, 1, 2 at positions 2 to 4, then 3, 4 at positions 0 and 1. With s = 0 the second
        // pair of slices is empty.
        ulab_assign(axis_slice(out, axis, s, len - s), axis_slice(src, axis, 0, len - s));
        ulab_assign(axis_slice(out, axis, 0, s), axis_slice(src, axis, len - s, s));
    }
    // src differs from a only after flattening. out is freshly allocated and contiguous, so giving
    // it a's shape again needs no second copy.
    if (src != a) {
        return VX_OBJ_FROM_PTR(ulab_reshape(out, a->ndim, a->shape));
    }
    return VX_OBJ_FROM_PTR(out);
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_roll_obj, 0, numpy_roll);

// flip(m, axis=None): a view that runs backwards along the axis (all axes
// for None).
static vx_obj_t numpy_flip(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_m, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_axis, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[2];
    vx_arg_parse_all(n_args, pos_args, kw_args, 2, allowed_args, args);
    ulab_ndarray_t *a = ulab_from_obj(args[0].u_obj, ULAB_NUM_DTYPES);
    // Bit d selects axis d. The default covers axes 0 to 3 and would have to grow with a larger
    // dimension limit.
    unsigned which = 0xf;
    if (args[1].u_obj != vx_const_none) {
        which = 1u << ulab_axis_arg(args[1].u_obj, a->ndim);
    }
    int32_t strides[ULAB_MAX_DIMS];
    byte *data = ulab_data(a);
    for (size_t d = 0; d < a->ndim; d++) {
        strides[d] = a->strides[d];
        // An empty axis is left as it is, because shape - 1 would wrap around and move the start
        // address out of the array.
        if ((which & (1u << d)) && a->shape[d] > 0) {
            // The start moves to the last element before the stride is negated. Three floats with
            // stride 4 start 8 bytes later and step by -4. Offsets of several flipped axes simply
            // add up.
            data += (int32_t)(a->shape[d] - 1) * a->strides[d];
            strides[d] = -a->strides[d];
        }
    }
    return VX_OBJ_FROM_PTR(ulab_view(a, a->ndim, a->shape, strides, data));
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_flip_obj, 0, numpy_flip);

// clip(a, a_min, a_max): max(min(a, a_max), a_min) element-wise, numpy's
// order (a_max wins where the bounds cross); None leaves a side open.
static vx_obj_t numpy_clip(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_a, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_a_min, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_a_max, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[3];
    vx_arg_parse_all(n_args, pos_args, kw_args, 3, allowed_args, args);
    vx_obj_t r = args[0].u_obj;
    uint8_t sd;
    // Noted before r is replaced, since it decides at the end whether the caller gets a number or
    // an array.
    bool scalar = ulab_scalar_dtype(r, &sd);
    if (args[1].u_obj == vx_const_none && args[2].u_obj == vx_const_none) {
        vx_raise_ValueError(VX_ERROR_TEXT("One of max or min must be given"));
    }
    if (!scalar && !ulab_is_ndarray(r)) {
        r = VX_OBJ_FROM_PTR(ulab_from_obj(r, ULAB_NUM_DTYPES));
    }
    // The lower bound must be applied first for a_max to win: clip(5, 8, 3) goes from 5 to 8 and
    // then to 3.
    if (args[1].u_obj != vx_const_none) {
        r = ulab_maximum_minimum(r, args[1].u_obj, true);
    }
    if (args[2].u_obj != vx_const_none) {
        r = ulab_maximum_minimum(r, args[2].u_obj, false);
    }
    // An input that was not a plain number must give an array, so a bare number coming back from
    // the bounds is wrapped again.
    if (!scalar && !ulab_is_ndarray(r)) {
        r = VX_OBJ_FROM_PTR(ulab_from_scalar(r, ULAB_NUM_DTYPES));
    }
    return r;
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_clip_obj, 0, numpy_clip);

// nonzero(a): for each dimension, the uint16 indices of the non-zero
// elements, in C order.
static vx_obj_t numpy_nonzero(vx_obj_t a_in) {
    ulab_ndarray_t *a = ulab_from_obj(a_in, ULAB_NUM_DTYPES);
    // A packed boolean copy makes position i in memory equal to the flat C-order index, whatever
    // strides a has.
    ulab_ndarray_t *m = ulab_contiguous(a, ULAB_BOOL);
    // Counting first lets each index array be allocated at its exact size; the second pass then
    // writes exactly count entries to each.
    size_t count = 0;
    for (size_t i = 0; i < m->size; i++) {
        count += m->data[i] != 0;
    }
    // A 0-d array is reported as if it had one dimension, so the tuple still holds one index
    // array.
    size_t nd = a->ndim ? a->ndim : 1;
    for (size_t d = 0; d < a->ndim; d++) {
        ulab_check_index_len(a->shape[d]);
    }
    vx_obj_t items[ULAB_MAX_DIMS];
    uint16_t *cols[ULAB_MAX_DIMS];
    for (size_t d = 0; d < nd; d++) {
        ulab_ndarray_t *r = ulab_new_1d(ULAB_UINT16, count);
        items[d] = VX_OBJ_FROM_PTR(r);
        cols[d] = reinterpret_cast<uint16_t *>(r->data);
    }
    size_t k = 0;
    for (size_t i = 0; i < m->size; i++) {
        if (!m->data[i]) {
            continue;
        }
        // The flat index is split from the innermost dimension outwards. For shape (2, 3), i = 5
        // gives 5 % 3 = 2 and then 5 / 3 = 1, that is element (1, 2).
        size_t rest = i;
        for (size_t d = a->ndim; d-- > 0;) {
            cols[d][k] = (uint16_t)(rest % a->shape[d]);
            rest /= a->shape[d];
        }
        if (a->ndim == 0) {
            cols[0][k] = 0;
        }
        k++;
    }
    return vx_obj_new_tuple(nd, items);
}
VX_DEFINE_CONST_FUN_OBJ_1(ulab_nonzero_obj, numpy_nonzero);

// One argument of where: an array of the result type (a number as 0-d).
static ulab_ndarray_t *where_operand(vx_obj_t o, uint8_t dtype) {
    ulab_ndarray_t *a = ulab_from_obj(o, dtype);
    // An argument that already is an array may have another dtype, so it is converted here;
    // select_row needs x, y and the result to share one element width.
    return a->dtype == dtype ? a : ulab_copy(a, dtype);
}

// Handles one row: p[0] is the result, p[1] the condition, p[2] and p[3] the two sources, with
// their byte strides in s (0 where an operand is broadcast). T is chosen for its width only, so
// the bits are moved without being interpreted.
template <typename T> static void select_row(byte *const *p, const int32_t *s, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const byte *src = *(p[1] + (int32_t)i * s[1]) ? p[2] + (int32_t)i * s[2] : p[3] + (int32_t)i * s[3];
        *reinterpret_cast<T *>(p[0] + (int32_t)i * s[0]) = *reinterpret_cast<const T *>(src);
    }
}

// where(condition, x, y): x where the condition holds, else y, broadcast
// together; where(condition) is nonzero(condition).
static vx_obj_t numpy_where(size_t n_args, const vx_obj_t *args) {
    if (n_args == 1) {
        return numpy_nonzero(args[0]);
    }
    if (n_args != 3) {
        vx_raise_ValueError(VX_ERROR_TEXT("either both or neither of x and y should be given"));
    }
    ulab_ndarray_t *cond = ulab_from_obj(args[0], ULAB_NUM_DTYPES);
    // select_row tests a single byte of the condition. Without this conversion an int16 value of
    // 256 would look false through its low byte.
    if (cond->dtype != ULAB_BOOL) {
        cond = ulab_copy(cond, ULAB_BOOL);
    }
    uint8_t xd, yd, r;
    bool xs = ulab_scalar_dtype(args[1], &xd), ys = ulab_scalar_dtype(args[2], &yd);
    // Two plain numbers promote by their own types; a number beside an array goes through the
    // scalar promotion, which is given the array's dtype and the number itself.
    if (xs && ys) {
        r = ulab_promote(xd, yd);
    } else if (xs) {
        r = ulab_promote_scalar(ulab_from_obj(args[2], ULAB_NUM_DTYPES)->dtype, args[1], false);
    } else if (ys) {
        r = ulab_promote_scalar(ulab_from_obj(args[1], ULAB_NUM_DTYPES)->dtype, args[2], false);
    } else {
        r = ulab_promote(ulab_from_obj(args[1], ULAB_NUM_DTYPES)->dtype, ulab_from_obj(args[2], ULAB_NUM_DTYPES)->dtype);
    }
    // This has to come before the operands are built: ulab_new settles the dtype on its own, but
    // ulab_copy takes the one it is given, and all three must agree.
    r = ulab_materialize(r);
    ulab_ndarray_t *x = where_operand(args[1], r);
    ulab_ndarray_t *y = where_operand(args[2], r);
    ulab_ndarray_t *ins[3] = {cond, x, y};
    size_t nd, shape[ULAB_MAX_DIMS];
    ulab_broadcast_shape(3, ins, &nd, shape);
    ulab_ndarray_t *out = ulab_new(r, nd, shape);
    ulab_ndarray_t *ops[4] = {out, cond, x, y};
    ulab_iter_t it;
    ulab_iter_init(&it, nd, shape, 4, ops);
    size_t isz = out->itemsize;
    ulab_iter_rows(&it, [&](byte *const *p, const int32_t *s, size_t n) {
        // The last branch takes any other width as four bytes, so a wider dtype would need a case
        // of its own.
        if (isz == 1) {
            select_row<uint8_t>(p, s, n);
        } else if (isz == 2) {
            select_row<uint16_t>(p, s, n);
        } else {
            select_row<uint32_t>(p, s, n);
        }
    });
    return VX_OBJ_FROM_PTR(out);
}
VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ulab_where_obj, 1, 3, numpy_where);
