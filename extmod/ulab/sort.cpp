// Sorting: sort (a sorted copy), ndarray.sort (in place), argsort and
// median, along an axis. One stable merge sort serves values and indices;
// NaN sorts after every number, as in numpy. argsort is stable, so equal
// values keep their order (numpy's kind='stable').
#include <cmath>
#include <cstring>

#include "extmod/ulab/ndarray.h"
#include "py/argcheck.h"

// Sorts, ranks and takes medians along one axis of an array by copying each strided lane into a
// packed buffer, sorting it there and writing the result out. The order comes from less, and
// merge_sort applies it through a key function, so the same code can move the values themselves or
// move indices whose values stay put. Each entry point resolves its axis first, then allocates
// work buffers for the longest lane once and reuses them for the lanes that follow. The inner
// templates are picked at run time from the array's dtype.
template <typename T> static VX_ALWAYS_INLINE bool less(T a, T b) {
    // (T)0.5 truncates to 0 for integer types, so this branch is compiled for float only. There
    // less(1, NaN) is true and less(NaN, 1) is false, while two NaNs are less in neither direction
    // and so count as equal.
    if constexpr (sizeof(T) == 4 && (T)0.5 != 0) {
        return a < b || (b != b && a == a);
    } else {
        return a < b;
    }
}

// Sorts a[0..n) stably with less(key(x), key(y)), using tmp (n elements):
// insertion sort on runs of 16, then merging runs of doubling length.
template <typename E, typename KEY> static void merge_sort(E *a, E *tmp, size_t n, KEY key) {
    const size_t run = 16;
    for (size_t lo = 0; lo < n; lo += run) {
        size_t hi = lo + run < n ? lo + run : n;
        for (size_t i = lo + 1; i < hi; i++) {
            E x = a[i];
            size_t j = i;
            // The strict comparison stops at an equal key, so x never moves in front of an element
            // it ties with. That is what keeps the runs stable.
            while (j > lo && less(key(x), key(a[j - 1]))) {
                a[j] = a[j - 1];
                j--;
            }
            a[j] = x;
        }
    }
    E *src = a, *dst = tmp;
    // With n = 40 the runs are 16, 16 and 8 long. The pass at width 16 merges the first two and
    // copies the third, the pass at width 32 merges 32 with 8, and width 64 ends the loop.
    for (size_t width = run; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            // Both bounds are clamped to n. A last run without a partner gets mid == hi == n and
            // is copied through unchanged, which is needed because dst becomes the source of the
            // next pass.
            size_t mid = lo + width < n ? lo + width : n;
            size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                // On a tie the element of the left run goes first, which preserves the original
                // order.
                dst[k++] = less(key(src[j]), key(src[i])) ? src[j++] : src[i++];
            }
            while (i < mid) {
                dst[k++] = src[i++];
            }
            while (j < hi) {
                dst[k++] = src[j++];
            }
        }
        E *t = src;
        src = dst;
        dst = t;
    }
    // Each pass swaps the two buffers, so an odd number of passes leaves the result in tmp. For n
    // = 20 there is one pass and the copy back is needed; for n = 40 there are two and it is not.
    if (src != a) {
        memcpy(a, src, n * sizeof(E));
    }
}

template <typename T> static void sort_lanes(ulab_ndarray_t *a, size_t axis) {
    size_t n = a->shape[axis];
    // The first n elements hold the lane and the next n are the scratch space merge_sort merges
    // into.
    T *buf = m_new(T, 2 * n + 1);
    ulab_ndarray_t *ops[1] = {a};
    ulab_lanes(1, ops, axis, [&](byte *const *p, const int32_t *s, const size_t *len) {
        for (size_t i = 0; i < len[0]; i++) {
            // Strides count bytes, hence the byte pointer arithmetic. Casting i to int32_t keeps
            // the product signed, so a negative stride walks backwards.
            buf[i] = *reinterpret_cast<const T *>(p[0] + (int32_t)i * s[0]);
        }
        merge_sort(buf, buf + n, len[0], [](T x) { return x; });
        for (size_t i = 0; i < len[0]; i++) {
            *reinterpret_cast<T *>(p[0] + (int32_t)i * s[0]) = buf[i];
        }
    });
    m_free(buf);
}

void ulab_sort_inplace(ulab_ndarray_t *a, size_t axis) {
    ulab_check_writable(a);
    if (a->size == 0) {
        return;
    }
    // The tag carries the element type that matches the run-time dtype; axis must already be a
    // valid index into a->shape.
    ulab_dispatch(a->dtype, [&](auto tag) { sort_lanes<typename decltype(tag)::T>(a, axis); });
}

// The axis argument of the sorting functions: -1 by default, None for the
// flattened array (then *a is replaced by it).
static size_t sort_axis(ulab_ndarray_t **a, vx_obj_t axis_in) {
    // A 0-dimensional array has no axis to name, so it is flattened to one element whatever
    // axis_in holds. A 2 by 3 array with None becomes 6 elements sorted along axis 0.
    if (axis_in == vx_const_none || (*a)->ndim == 0) {
        size_t n = (*a)->size;
        *a = ulab_reshape(*a, 1, &n);
        return 0;
    }
    return ulab_axis_arg(axis_in, (*a)->ndim);
}

static const vx_arg_t sort_args[] = {
    {VX_QSTR_a, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
    {VX_QSTR_axis, VX_ARG_OBJ, {.u_rom_obj = VX_OBJ_NEW_SMALL_INT(-1)}},
};

// sort(a, axis=-1): a sorted copy.
static vx_obj_t numpy_sort(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    vx_arg_val_t args[2];
    vx_arg_parse_all(n_args, pos_args, kw_args, 2, sort_args, args);
    ulab_ndarray_t *a = ulab_from_obj(args[0].u_obj, ULAB_NUM_DTYPES);
    // The copy is made before the flattening and the in-place sort, so the writes land in the copy
    // and not in the caller's array.
    a = ulab_copy(a, a->dtype);
    size_t axis = sort_axis(&a, args[1].u_obj);
    ulab_sort_inplace(a, axis);
    return VX_OBJ_FROM_PTR(a);
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_sort_obj, 0, numpy_sort);

// a.sort(axis=-1): in place.
static vx_obj_t ndarray_sort(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    vx_arg_val_t args[2];
    vx_arg_parse_all(n_args, pos_args, kw_args, 2, sort_args, args);
    ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(args[0].u_obj);
    // None stands for the flattened array in sort_axis, so it is refused here before the axis is
    // read as a number.
    if (args[1].u_obj == vx_const_none) {
        vx_raise_ValueError(VX_ERROR_TEXT("in-place sort needs an axis"));
    }
    if (a->ndim == 0) {
        ulab_raise_axis(vx_obj_get_int(args[1].u_obj), 0);
    }
    ulab_sort_inplace(a, ulab_axis_arg(args[1].u_obj, a->ndim));
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_sort_method_obj, 1, ndarray_sort);

template <typename T> static void argsort_lanes(ulab_ndarray_t *a, ulab_ndarray_t *out, size_t axis) {
    // Only idx is permuted, while keys stays in lane order so that keys[i] remains the value at
    // position i. The lane 30, 10, 20 starts with indices 0, 1, 2 and ends with 1, 2, 0.
    size_t n = a->shape[axis];
    T *keys = m_new(T, n + 1);
    uint16_t *idx = m_new(uint16_t, 2 * n + 1);
    ulab_ndarray_t *ops[2] = {a, out};
    ulab_lanes(2, ops, axis, [&](byte *const *p, const int32_t *s, const size_t *len) {
        for (size_t i = 0; i < len[0]; i++) {
            keys[i] = *reinterpret_cast<const T *>(p[0] + (int32_t)i * s[0]);
            idx[i] = (uint16_t)i;
        }
        merge_sort(idx, idx + n, len[0], [&](uint16_t i) { return keys[i]; });
        for (size_t i = 0; i < len[0]; i++) {
            *reinterpret_cast<uint16_t *>(p[1] + (int32_t)i * s[1]) = idx[i];
        }
    });
    m_free(keys);
    m_free(idx);
}

vx_obj_t ulab_argsort(ulab_ndarray_t *a, size_t axis) {
    ulab_ndarray_t *out = ulab_new(ULAB_UINT16, a->ndim, a->shape);
    if (a->size == 0) {
        return VX_OBJ_FROM_PTR(out);
    }
    // The lane length is checked before argsort_lanes narrows positions to uint16_t.
    ulab_check_index_len(a->shape[axis]);
    ulab_dispatch(a->dtype, [&](auto tag) { argsort_lanes<typename decltype(tag)::T>(a, out, axis); });
    return VX_OBJ_FROM_PTR(out);
}

// argsort(a, axis=-1): uint16 indices that sort each lane.
static vx_obj_t numpy_argsort(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    vx_arg_val_t args[2];
    vx_arg_parse_all(n_args, pos_args, kw_args, 2, sort_args, args);
    ulab_ndarray_t *a = ulab_from_obj(args[0].u_obj, ULAB_NUM_DTYPES);
    // No copy is taken here, since argsort only reads its input.
    size_t axis = sort_axis(&a, args[1].u_obj);
    return ulab_argsort(a, axis);
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_argsort_obj, 0, numpy_argsort);

// The median of a lane sorted in buf (n floats): NaN when it holds one.
static float lane_median(float *buf, size_t n) {
    if (n == 0) {
        return NAN;
    }
    // The upper n floats of buf serve as scratch, so the caller must provide room for 2 * n.
    merge_sort(buf, buf + n, n, [](float x) { return x; });
    // NaN sorts last, so looking at the final element is enough to find one anywhere in the lane.
    if (buf[n - 1] != buf[n - 1]) {
        return NAN;
    }
    // Five values give buf[2]; the four values 1, 2, 4, 9 give (2 + 4) / 2 = 3.
    return n % 2 ? buf[n / 2] : (buf[n / 2 - 1] + buf[n / 2]) / 2;
}

// median(a, axis=None): a float, or an array along an axis.
static vx_obj_t numpy_median(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_a, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_axis, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[2];
    vx_arg_parse_all(n_args, pos_args, kw_args, 2, allowed_args, args);
    ulab_ndarray_t *a = ulab_from_obj(args[0].u_obj, ULAB_NUM_DTYPES);
    bool whole = args[1].u_obj == vx_const_none || a->ndim == 0;
    size_t axis = sort_axis(&a, whole ? vx_const_none : args[1].u_obj);
    size_t n = a->shape[axis];
    // The extra element keeps the request above zero when the lane is empty, a case lane_median
    // answers with NaN.
    float *buf = m_new(float, 2 * n + 1);
    size_t shape[ULAB_MAX_DIMS];
    for (size_t d = 0; d < a->ndim; d++) {
        // The reduced axis stays in place with length 1, so out has as many dimensions as a and
        // both can be walked together.
        shape[d] = d == axis ? 1 : a->shape[d];
    }
    ulab_ndarray_t *out = ulab_new(ULAB_FLOAT, a->ndim, shape);
    ulab_ndarray_t *ops[2] = {a, out};
    uint8_t dt = a->dtype;
    ulab_lanes(2, ops, axis, [&](byte *const *p, const int32_t *s, const size_t *len) {
        ulab_conv[dt][ULAB_FLOAT](p[0], s[0], reinterpret_cast<byte *>(buf), 4, len[0]);
        *reinterpret_cast<float *>(p[1]) = lane_median(buf, len[0]);
    });
    m_free(buf);
    if (whole) {
        return vx_obj_new_float(*reinterpret_cast<float *>(out->data));
    }
    size_t oshape[ULAB_MAX_DIMS];
    size_t nd = 0;
    // Drops the reduced axis again: shape 2, 3, 4 with axis 1 was computed into 2, 1, 4 and is
    // returned as 2, 4.
    for (size_t d = 0; d < a->ndim; d++) {
        if (d != axis) {
            oshape[nd++] = a->shape[d];
        }
    }
    return ulab_return(ulab_reshape(out, nd, oshape));
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_median_obj, 0, numpy_median);
