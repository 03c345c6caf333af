// The ndarray type: allocation, views, the iteration set-up, attributes,
// the shape methods (reshape, transpose, flatten, ...), conversions to
// Python values, iteration, truth and the buffer protocol.
#include <cstring>

#include "extmod/ulab/ndarray.h"
#include "py/argcheck.h"
#include "py/objarray.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/objseq.h"
#include "py/objstr.h"
#include "py/vxprint.h"

// ---- Storage and headers ---------------------------------------------------------------------

// Finds a movable array's data again in its owner's present storage, and
// refuses an array that no longer fits it.
void ulab_ndarray_refresh(ulab_ndarray_t *a) {
    vx_buffer_info_t info;
    if (!vx_get_buffer(a->owner, &info, VX_BUFFER_READ)) {
        // An owner that yields no buffer counts as having zero bytes, so an array with elements is
        // refused by the range check below.
        info.len = 0;
    }
    // An empty array touches no bytes, and its shape - 1 would wrap, so it skips the check.
    if (a->size != 0) {
        // The span covers the lowest to the highest byte that can be reached. Three floats seen
        // backwards have offset 8 and stride -4: hi starts at 12, the span of -8 pulls lo down to
        // 0, and the range is [0, 12). The 64-bit sums keep large spans from wrapping.
        int64_t lo = (int64_t)a->offset;
        int64_t hi = (int64_t)a->offset + a->itemsize;
        for (size_t d = 0; d < a->ndim; d++) {
            int64_t span = (int64_t)(a->shape[d] - 1) * a->strides[d];
            if (span < 0) {
                lo += span;
            } else {
                hi += span;
            }
        }
        if (lo < 0 || hi > (int64_t)info.len) {
            vx_raise_ValueError(VX_ERROR_TEXT("ndarray: underlying buffer was resized"));
        }
    }
    // The pointer is rebuilt from the stored offset and never adjusted from its former value,
    // because the owner's storage may have moved as a whole.
    a->data = static_cast<byte *>(info.buf) + a->offset;
}

size_t ulab_shape_size(size_t ndim, const size_t *shape) {
    // Starting from 1 makes a 0-d shape count as one element. A product that overflows is reported
    // as a failed allocation, not as a wrapped and far too small size.
    size_t n = 1;
    for (size_t d = 0; d < ndim; d++) {
        if (__builtin_mul_overflow(n, shape[d], &n)) {
            m_malloc_fail((size_t)-1);
        }
    }
    return n;
}

void ulab_c_strides(size_t ndim, const size_t *shape, size_t itemsize, int32_t *strides) {
    // Works from the innermost dimension outwards: shape (2, 3, 4) with 4-byte items gives strides
    // 48, 16 and 4. A zero extent counts as 1, so the outer strides do not collapse to zero.
    int32_t s = (int32_t)itemsize;
    for (size_t d = ndim; d-- > 0;) {
        strides[d] = s;
        s *= (int32_t)(shape[d] ? shape[d] : 1);
    }
}

// A header of the type and shape, with no memory and no strides yet.
static ulab_ndarray_t *header_new(uint8_t dtype, size_t ndim, const size_t *shape) {
    // data and owner are left for the caller to set; ulab_new_raw points them at fresh memory and
    // ulab_view at the source's.
    ulab_ndarray_t *a = vx_obj_malloc(ulab_ndarray_t, &ulab_type_ndarray);
    a->dtype = dtype;
    a->ndim = (uint8_t)ndim;
    a->flags = 0;
    a->itemsize = ulab_dtype_info[dtype].size;
    a->size = ulab_shape_size(ndim, shape);
    // Slots beyond ndim are cleared too. The shape setter copies all of them from one header to
    // another, and a 0-d array's strides[0] can be read as 0.
    for (size_t d = 0; d < ULAB_MAX_DIMS; d++) {
        a->shape[d] = d < ndim ? shape[d] : 0;
        a->strides[d] = 0;
    }
    a->offset = 0;
    return a;
}

ulab_ndarray_t *ulab_new(uint8_t dtype, size_t ndim, const size_t *shape) {
    // The dtype is settled here before allocation; ulab_new_raw takes it exactly as given.
    return ulab_new_raw(ulab_materialize(dtype), ndim, shape);
}

ulab_ndarray_t *ulab_new_raw(uint8_t dtype, size_t ndim, const size_t *shape) {
    ulab_ndarray_t *a = header_new(dtype, ndim, shape);
    size_t nbytes;
    // Strides are int32 byte counts, so a block may not be larger than a signed 32-bit offset can
    // span.
    if (__builtin_mul_overflow(a->size, (size_t)a->itemsize, &nbytes) || nbytes > 0x7fffffff) {
        m_malloc_fail((size_t)-1);
    }
    // Unscanned and zero-filled; never null, so raw copies never meet one.
    a->data = static_cast<byte *>(m_malloc_without_collect(nbytes ? nbytes : 1));
    // An array with its own memory names the data block itself as owner. Views copy this field and
    // so keep referring to the block, and the sizeof operator compares it with data to tell
    // whether to count the storage.
    a->owner = VX_OBJ_FROM_PTR(a->data);
    ulab_c_strides(ndim, shape, a->itemsize, a->strides);
    return a;
}

ulab_ndarray_t *ulab_new_1d(uint8_t dtype, size_t n) {
    return ulab_new(dtype, 1, &n);
}

ulab_ndarray_t *ulab_new_like(const ulab_ndarray_t *a, uint8_t dtype) {
    return ulab_new(dtype, a->ndim, a->shape);
}

ulab_ndarray_t *ulab_view(ulab_ndarray_t *src, size_t ndim, const size_t *shape, const int32_t *strides, byte *data) {
    // Nothing is checked against the source: shape, strides and data must describe elements within
    // its memory. The flags are inherited, so a view of a read-only array is read-only as well.
    ulab_ndarray_t *a = header_new(src->dtype, ndim, shape);
    for (size_t d = 0; d < ndim; d++) {
        a->strides[d] = strides[d];
    }
    a->flags = src->flags;
    a->owner = src->owner;
    a->data = data;
    // For movable storage the view needs its own offset from the owner's start, or a later refresh
    // would land on the source's first element. data must come from src's current pointer. A start
    // before src->data also works, as the unsigned sum wraps back to the right value.
    if (src->flags & ULAB_FLAG_MOVABLE) {
        a->offset = src->offset + (size_t)(data - src->data);
    }
    return a;
}

bool ulab_is_c_contiguous(const ulab_ndarray_t *a) {
    int32_t s = a->itemsize;
    for (size_t d = a->ndim; d-- > 0;) {
        // The stride of a dimension of length one is never stepped over, so it may hold anything.
        // An array without elements counts as contiguous whatever its strides.
        if (a->shape[d] != 1 && a->strides[d] != s) {
            return a->size == 0;
        }
        // s is the stride the next outer dimension must have. A transposed (2, 3) float array has
        // shape (3, 2) and strides (4, 12), and fails at once because 12 is not 4.
        s *= (int32_t)a->shape[d];
    }
    return true;
}

ulab_ndarray_t *ulab_copy(ulab_ndarray_t *a, uint8_t dtype) {
    // The copy is C-contiguous, writable and independent of a, even when the dtype stays the same.
    ulab_ndarray_t *c = ulab_new_raw(dtype, a->ndim, a->shape);
    ulab_ndarray_t *ops[2] = {c, a};
    ulab_iter_t it;
    ulab_iter_init(&it, a->ndim, a->shape, 2, ops);
    ulab_conv_fn_t conv = ulab_conv[a->dtype][c->dtype];
    // The operand order is set by ops: slot 0 is the destination and slot 1 the source, while the
    // converter takes the source first.
    ulab_iter_rows(&it, [&](byte *const *p, const int32_t *s, size_t n) { conv(p[1], s[1], p[0], s[0], n); });
    return c;
}

ulab_ndarray_t *ulab_contiguous(ulab_ndarray_t *a, uint8_t dtype) {
    if (a->dtype == dtype && ulab_is_c_contiguous(a)) {
        // Called for its effect: it brings a->data up to date, since callers such as tobytes read
        // that field directly afterwards.
        ulab_data(a);
        // This is the caller's own array, not a copy, so a function that wants scratch memory must
        // not write into the result.
        return a;
    }
    return ulab_copy(a, dtype);
}

void ulab_raise_readonly() {
    vx_raise_ValueError(VX_ERROR_TEXT("assignment destination is read-only"));
}

void ulab_check_writable(const ulab_ndarray_t *a) {
    if (a->flags & ULAB_FLAG_READONLY) {
        ulab_raise_readonly();
    }
}

void ulab_assign(ulab_ndarray_t *dst, ulab_ndarray_t *src) {
    ulab_check_writable(dst);
    // Only the source may be stretched; the destination's shape is fixed.
    if (!ulab_broadcasts_to(src, dst->ndim, dst->shape)) {
        char b1[48], b2[48];
        vx_raise_msg_varg(&vx_type_ValueError,
            VX_ERROR_TEXT("could not broadcast input array from shape %s into shape %s"),
            ulab_shape_text(b1, src->ndim, src->shape), ulab_shape_text(b2, dst->ndim, dst->shape));
    }
    // Shifting within one array, as in a[1:] = a[:-1], would otherwise read elements that this
    // same loop has already overwritten.
    if (ulab_may_overlap(dst, src)) {
        src = ulab_copy(src, src->dtype);
    }
    ulab_ndarray_t *ops[2] = {dst, src};
    ulab_iter_t it;
    ulab_iter_init(&it, dst->ndim, dst->shape, 2, ops);
    ulab_conv_fn_t conv = ulab_conv[src->dtype][dst->dtype];
    ulab_iter_rows(&it, [&](byte *const *p, const int32_t *s, size_t n) { conv(p[1], s[1], p[0], s[0], n); });
}

// ---- Iteration set-up ---------------------------------------------------------------------------

void ulab_iter_init(ulab_iter_t *it, size_t ndim, const size_t *shape, size_t nops, ulab_ndarray_t *const *ops) {
    // First each operand gets one stride per result dimension, then the dimensions are squeezed
    // into as few as possible, so that the row loop runs over long rows. The strides end up in
    // it->strides for the reduced shape.
    it->nops = (uint8_t)nops;
    size_t sh[ULAB_MAX_DIMS];
    int32_t st[ULAB_MAX_OPS][ULAB_MAX_DIMS];
    for (size_t k = 0; k < nops; k++) {
        const ulab_ndarray_t *a = ops[k];
        it->ptr[k] = ulab_data(ops[k]);
        // Shapes are aligned at their last dimension. An operand of shape (3,) in a (2, 3) result
        // has lead 1 and strides (0, 4) for floats: the zero makes it repeat for every row.
        size_t lead = ndim - a->ndim;
        for (size_t d = 0; d < ndim; d++) {
            st[k][d] = (d < lead || a->shape[d - lead] == 1) ? 0 : a->strides[d - lead];
        }
    }
    // Unit dimensions go; a dimension merges into the next inner one when
    // every operand steps over it as over one longer row.
    size_t nd = 0;
    // A contiguous (2, 3) float operand has strides (12, 4). As 12 equals 4 * 3, both dimensions
    // become one row of 6 with stride 4. If a single operand does not fit, as with a transposed
    // one, the dimensions stay apart.
    for (size_t d = 0; d < ndim; d++) {
        if (shape[d] == 1) {
            continue;
        }
        bool merge = nd > 0;
        for (size_t k = 0; merge && k < nops; k++) {
            merge = st[k][nd - 1] == st[k][d] * (int32_t)shape[d];
        }
        if (merge) {
            // The merged dimension takes the longer extent and the inner stride. st is compacted
            // in place along with it, which is possible because nd never runs ahead of d, so no
            // entry still to be read is overwritten.
            sh[nd - 1] *= shape[d];
            for (size_t k = 0; k < nops; k++) {
                it->strides[k][nd - 1] = st[k][d];
                st[k][nd - 1] = st[k][d];
            }
            continue;
        }
        sh[nd] = shape[d];
        for (size_t k = 0; k < nops; k++) {
            it->strides[k][nd] = st[k][d];
            st[k][nd] = st[k][d];
        }
        nd++;
    }
    // With a 0-d shape or unit dimensions only, nothing is left; one row of a single element
    // stands in, so the row loop needs no special case.
    if (nd == 0) {
        sh[0] = 1;
        for (size_t k = 0; k < nops; k++) {
            it->strides[k][0] = 0;
        }
        nd = 1;
    }
    it->ndim = (uint8_t)nd;
    for (size_t d = 0; d < nd; d++) {
        it->shape[d] = sh[d];
    }
}

const char *ulab_shape_text(char *buf, size_t ndim, const size_t *shape) {
    // The caller supplies the buffer and gets it back. Four dimensions of ten digits need 40
    // characters, 3 commas, 2 parentheses and the terminator, 46 in all, which fits the 48 bytes
    // that the callers use.
    char *p = buf;
    *p++ = '(';
    for (size_t d = 0; d < ndim; d++) {
        char num[12];
        int len = 0;
        size_t v = shape[d];
        if (v == (size_t)-1) {
            // The unknown dimension of a reshape.
            *p++ = '-';
            v = 1;
        }
        // The digits come out lowest first and are written back in reverse. The do loop makes a
        // zero extent print as one digit.
        do {
            num[len++] = (char)('0' + v % 10);
            v /= 10;
        } while (v);
        while (len) {
            *p++ = num[--len];
        }
        // A single dimension keeps its trailing comma, as a Python tuple does: (3,) but (2,3).
        if (d + 1 < ndim || ndim == 1) {
            *p++ = ',';
        }
    }
    *p++ = ')';
    *p = 0;
    return buf;
}

void ulab_broadcast_shape(size_t nops, ulab_ndarray_t *const *ops, size_t *ndim, size_t *shape) {
    size_t nd = 0;
    for (size_t k = 0; k < nops; k++) {
        nd = ops[k]->ndim > nd ? ops[k]->ndim : nd;
    }
    for (size_t d = 0; d < nd; d++) {
        // An extent of 1 never decides the result, so shapes (3, 1) and (4,) give (3, 4), and 1
        // against 0 gives 0. Two different extents that are both not 1 are an error, also when one
        // of them is 0.
        size_t n = 1;
        for (size_t k = 0; k < nops; k++) {
            const ulab_ndarray_t *a = ops[k];
            size_t lead = nd - a->ndim;
            size_t s = d < lead ? 1 : a->shape[d - lead];
            if (s == 1) {
                continue;
            }
            if (n != 1 && n != s) {
                // The message lists the shapes of all the operands, not just the two that clash.
                vstr_t msg;
                vstr_init(&msg, 64);
                for (size_t j = 0; j < nops; j++) {
                    char b[48];
                    if (j) {
                        vstr_add_char(&msg, ' ');
                    }
                    vstr_add_str(&msg, ulab_shape_text(b, ops[j]->ndim, ops[j]->shape));
                }
                vx_raise_msg_varg(&vx_type_ValueError,
                    VX_ERROR_TEXT("operands could not be broadcast together with shapes %s"),
                    vstr_null_terminated_str(&msg));
            }
            n = s;
        }
        shape[d] = n;
    }
    *ndim = nd;
}

bool ulab_broadcasts_to(const ulab_ndarray_t *a, size_t ndim, const size_t *shape) {
    // Stretching works one way only: (3,) fits into (2, 3), but (1, 3) does not fit into (3,),
    // since extra leading dimensions are not dropped even when their length is one.
    if (a->ndim > ndim) {
        return false;
    }
    size_t lead = ndim - a->ndim;
    for (size_t d = 0; d < a->ndim; d++) {
        if (a->shape[d] != 1 && a->shape[d] != shape[lead + d]) {
            return false;
        }
    }
    return true;
}

// The bytes [lo, hi) an array's elements lie in.
static void byte_range(ulab_ndarray_t *a, uintptr_t *lo, uintptr_t *hi) {
    // The array must have elements, because shape - 1 would wrap for an empty dimension;
    // ulab_may_overlap rules that out first. Negative strides extend the range downwards from the
    // data pointer.
    uintptr_t p = (uintptr_t)ulab_data(a);
    intptr_t l = 0, h = a->itemsize;
    for (size_t d = 0; d < a->ndim; d++) {
        intptr_t span = (intptr_t)(a->shape[d] - 1) * a->strides[d];
        if (span < 0) {
            l += span;
        } else {
            h += span;
        }
    }
    *lo = p + l;
    *hi = p + h;
}

bool ulab_may_overlap(ulab_ndarray_t *a, ulab_ndarray_t *b) {
    if (a->size == 0 || b->size == 0 || a->ndim == 0 || b->ndim == 0) {
        // A 0-d operand made for a scalar never shares an array's memory;
        // a 0-d array that does is one element, read before it is written.
        return false;
    }
    uintptr_t alo, ahi, blo, bhi;
    byte_range(a, &alo, &ahi);
    byte_range(b, &blo, &bhi);
    // The ranges are half open, so blocks that merely touch do not overlap.
    if (alo >= bhi || blo >= ahi) {
        return false;
    }
    // The very same elements, read and written in step, need no copy.
    if (a->data == b->data && a->dtype == b->dtype && a->ndim == b->ndim) {
        // Equal shapes and strides from the same address mean that each element is written only
        // after it has been read itself. The same dtype is needed as well, because a different
        // item size would put the two out of step.
        bool same = true;
        for (size_t d = 0; d < a->ndim && same; d++) {
            same = a->shape[d] == b->shape[d] && a->strides[d] == b->strides[d];
        }
        if (same) {
            return false;
        }
    }
    // Interleaved ranges that share no element also end here. In a (3, 2) float matrix the columns
    // span bytes [0, 20) and [4, 24); the price is an extra copy, not a wrong result.
    return true;
}

// ---- Arguments ----------------------------------------------------------------------------------

void ulab_raise_axis(vx_int_t axis, size_t ndim) {
    vx_raise_msg_varg(&ulab_type_AxisError, VX_ERROR_TEXT("axis %d is out of bounds for array of dimension %d"),
        (int)axis, (int)ndim);
}

size_t ulab_axis_arg(vx_obj_t axis_in, size_t ndim) {
    vx_int_t axis = vx_obj_get_int(axis_in);
    // For three dimensions -3 to 2 are accepted, and -1 becomes 2. With ndim 0 no axis is valid,
    // so a 0-d array raises AxisError for any value.
    if (axis < -(vx_int_t)ndim || axis >= (vx_int_t)ndim) {
        ulab_raise_axis(axis, ndim);
    }
    return (size_t)(axis < 0 ? axis + (vx_int_t)ndim : axis);
}

size_t ulab_shape_arg(vx_obj_t o, size_t *shape) {
    size_t n;
    vx_obj_t *items;
    if (vx_obj_is_int(o) || o == vx_const_true || o == vx_const_false) {
        n = 1;
        // items points at the parameter itself, so a lone integer runs through the same loop as a
        // sequence of one.
        items = &o;
    } else if (ulab_is_ndarray(o)) {
        ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(o);
        // The size is checked before the fixed-size shape array is written. An empty integer array
        // describes a 0-d shape.
        if (a->ndim > 1 || a->size > ULAB_MAX_DIMS || ulab_dtype_info[a->dtype].kind == ULAB_KIND_FLOAT) {
            vx_raise_TypeError(VX_ERROR_TEXT("expected a sequence of integers or a single integer"));
        }
        for (size_t d = 0; d < a->size; d++) {
            int32_t v;
            // Converts one element to int32 whatever integer type the array has. The strides
            // passed are 0 because only one element is read.
            ulab_conv[a->dtype][ULAB_INT32](ulab_data(a) + d * a->strides[0], 0, reinterpret_cast<byte *>(&v), 0, 1);
            shape[d] = (size_t)v;
        }
        return a->size;
    } else {
        vx_obj_get_array(o, &n, &items);
    }
    // Must come before the loop, which writes into a shape array of ULAB_MAX_DIMS entries.
    if (n > ULAB_MAX_DIMS) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("maximum supported dimension for an ndarray is %d, found %d"),
            ULAB_MAX_DIMS, (int)n);
    }
    for (size_t d = 0; d < n; d++) {
        vx_int_t v = vx_obj_get_int(items[d]);
        if (v < 0) {
            vx_raise_ValueError(VX_ERROR_TEXT("negative dimensions are not allowed"));
        }
        shape[d] = (size_t)v;
    }
    return n;
}

vx_obj_t ulab_shape_tuple(size_t ndim, const size_t *shape) {
    vx_obj_t items[ULAB_MAX_DIMS];
    for (size_t d = 0; d < ndim; d++) {
        items[d] = vx_obj_new_int_from_uint(shape[d]);
    }
    return vx_obj_new_tuple(ndim, items);
}

vx_obj_t ulab_return(ulab_ndarray_t *a) {
    // A 0-d result is handed to Python as a plain value; anything with dimensions stays an array.
    if (a->ndim == 0) {
        return ulab_get_item(a->dtype, ulab_data(a));
    }
    return VX_OBJ_FROM_PTR(a);
}

ulab_ndarray_t *ulab_float_arg(vx_obj_t o, size_t min_ndim, size_t max_ndim, qstr name) {
    ulab_ndarray_t *a = ulab_from_obj(o, ULAB_FLOAT);
    if (a->ndim < min_ndim || a->ndim > max_ndim) {
        if (min_ndim == max_ndim) {
            vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("%q must be %d-dimensional"), name, (int)min_ndim);
        }
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("%q must have %d to %d dimensions"), name,
            (int)min_ndim, (int)max_ndim);
    }
    // Callers can walk the result's data as packed floats. It may be the caller's own array when
    // that already fits, so it is for reading only.
    return ulab_contiguous(a, ULAB_FLOAT);
}

void ulab_check_index_len(size_t n) {
    // An axis of 65535 elements has 65534 as its highest index, which a uint16 holds.
    if (n > 65535) {
        vx_raise_ValueError(VX_ERROR_TEXT("index arrays are uint16: an axis may have at most 65535 elements"));
    }
}

// ---- Shape methods --------------------------------------------------------------------------------

ulab_ndarray_t *ulab_reshape_view(ulab_ndarray_t *a, size_t ndim, const size_t *shape) {
    // Returns null when the new shape cannot be laid over the existing strides; the caller then
    // copies or raises. The element counts must already agree, because the grouping loop below
    // relies on equal products to stop within both shapes.
    byte *data = ulab_data(a);
    int32_t strides[ULAB_MAX_DIMS];
    // Packed memory can take any shape of the same size with fresh C strides, so the grouping is
    // needed only for arrays with gaps or reordered axes.
    if (a->size == 0 || ulab_is_c_contiguous(a)) {
        ulab_c_strides(ndim, shape, a->itemsize, strides);
        return ulab_view(a, ndim, shape, strides, data);
    }
    // The old dimensions without the unit ones; groups of old dimensions
    // that multiply to groups of new ones must each be one run in memory.
    size_t od[ULAB_MAX_DIMS];
    int32_t os[ULAB_MAX_DIMS];
    size_t ond = 0;
    for (size_t d = 0; d < a->ndim; d++) {
        if (a->shape[d] != 1) {
            od[ond] = a->shape[d];
            os[ond] = a->strides[d];
            ond++;
        }
    }
    // oi to oj and ni to nj mark a group of old and one of new dimensions, grown until their
    // products match. Take old shape (2, 6) with strides (48, 4) and new shape (2, 2, 3): 2 pairs
    // with 2, and 6 pairs with 2 * 3.
    size_t oi = 0, oj = 1, ni = 0, nj = 1;
    while (ni < ndim && oi < ond) {
        size_t np = shape[ni], op = od[oi];
        while (np != op) {
            if (np < op) {
                np *= shape[nj++];
            } else {
                op *= od[oj++];
            }
        }
        // Within a group the old dimensions must run on without a gap. Reshaping that same (2, 6)
        // array to (12,) compares 48 with 6 * 4 = 24 and gives up.
        for (size_t ok = oi; ok + 1 < oj; ok++) {
            if (os[ok] != (int32_t)od[ok + 1] * os[ok + 1]) {
                return nullptr;
            }
        }
        // The last new dimension of the group takes the last old stride, and the others are built
        // outwards from it. In the example the strides become (48, 12, 4).
        strides[nj - 1] = os[oj - 1];
        for (size_t nk = nj - 1; nk > ni; nk--) {
            strides[nk - 1] = strides[nk] * (int32_t)shape[nk];
        }
        ni = nj++;
        oi = oj++;
    }
    // Only new dimensions of length one can be left over, since the products of the rest have
    // matched. Their stride is never stepped over, so any value will do.
    for (size_t nk = ni; nk < ndim; nk++) {
        strides[nk] = a->itemsize;
    }
    return ulab_view(a, ndim, shape, strides, data);
}

// Fills in a -1 entry and checks the element count.
static void resolve_shape(const ulab_ndarray_t *a, size_t ndim, size_t *shape) {
    size_t known = 1;
    int unknown = -1;
    for (size_t d = 0; d < ndim; d++) {
        if (shape[d] == (size_t)-1) {
            if (unknown >= 0) {
                vx_raise_ValueError(VX_ERROR_TEXT("can only specify one unknown dimension"));
            }
            unknown = (int)d;
        } else {
            known *= shape[d];
        }
    }
    // The division happens only if it leaves no remainder: size 12 into (3, -1) gives 4, while (5,
    // -1) keeps its marker and fails below. A known product of zero is refused as well, as the
    // missing extent would be ambiguous.
    if (unknown >= 0 && known != 0 && a->size % known == 0) {
        shape[unknown] = a->size / known;
        known = a->size;
    }
    if (known != a->size || (unknown >= 0 && shape[unknown] == (size_t)-1)) {
        char b[48];
        if (unknown >= 0) {
            shape[unknown] = (size_t)-1;
        }
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("cannot reshape array of size %d into shape %s"),
            (int)a->size, ulab_shape_text(b, ndim, shape));
    }
}

ulab_ndarray_t *ulab_reshape(ulab_ndarray_t *a, size_t ndim, size_t *shape) {
    resolve_shape(a, ndim, shape);
    ulab_ndarray_t *v = ulab_reshape_view(a, ndim, shape);
    // The copy is contiguous, so the second attempt cannot return null. Callers therefore may get
    // either shared or separate memory.
    if (v == nullptr) {
        v = ulab_reshape_view(ulab_copy(a, a->dtype), ndim, shape);
    }
    return v;
}

// A shape given as one sequence argument or as several integers; -1 is
// kept for resolve_shape.
static size_t shape_args(size_t n_args, const vx_obj_t *args, size_t *shape) {
    // Holds a lone integer so that args can point at it. It is declared out here because it must
    // outlive the block that fills it.
    vx_obj_t one[1];
    if (n_args == 1) {
        vx_obj_t o = args[0];
        if (vx_obj_is_int(o)) {
            one[0] = o;
            args = one;
        } else {
            // Replaces both the count and the argument pointer by those of the sequence, so the
            // loop below sees the same thing for reshape((2, 3)) and reshape(2, 3).
            vx_obj_get_array(o, &n_args, const_cast<vx_obj_t **>(&args));
        }
    }
    if (n_args > ULAB_MAX_DIMS) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("maximum supported dimension for an ndarray is %d, found %d"),
            ULAB_MAX_DIMS, (int)n_args);
    }
    for (size_t d = 0; d < n_args; d++) {
        vx_int_t v = vx_obj_get_int(args[d]);
        if (v < -1) {
            vx_raise_ValueError(VX_ERROR_TEXT("negative dimensions are not allowed"));
        }
        shape[d] = v == -1 ? (size_t)-1 : (size_t)v;
    }
    return n_args;
}

static vx_obj_t ndarray_reshape(size_t n_args, const vx_obj_t *args) {
    ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(args[0]);
    size_t shape[ULAB_MAX_DIMS];
    size_t nd = shape_args(n_args - 1, args + 1, shape);
    return VX_OBJ_FROM_PTR(ulab_reshape(a, nd, shape));
}
static VX_DEFINE_CONST_FUN_OBJ_VAR(ndarray_reshape_obj, 2, ndarray_reshape);

ulab_ndarray_t *ulab_transpose(ulab_ndarray_t *a, const size_t *axes) {
    size_t shape[ULAB_MAX_DIMS];
    int32_t strides[ULAB_MAX_DIMS];
    for (size_t d = 0; d < a->ndim; d++) {
        // Without axes the order is reversed. No data moves: shape (2, 3) with strides (12, 4)
        // becomes (3, 2) with strides (4, 12). Given axes must be a permutation of valid axes,
        // which ndarray_transpose makes sure of.
        size_t from = axes ? axes[d] : a->ndim - 1 - d;
        shape[d] = a->shape[from];
        strides[d] = a->strides[from];
    }
    return ulab_view(a, a->ndim, shape, strides, ulab_data(a));
}

static vx_obj_t ndarray_transpose(size_t n_args, const vx_obj_t *args) {
    ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(args[0]);
    if (n_args == 1 || (n_args == 2 && args[1] == vx_const_none)) {
        return VX_OBJ_FROM_PTR(ulab_transpose(a, nullptr));
    }
    size_t axes[ULAB_MAX_DIMS];
    size_t n = n_args - 1;
    // Axes may come as separate integers or as one sequence; both end up in items and n.
    vx_obj_t *items = const_cast<vx_obj_t *>(args + 1);
    if (n == 1 && !vx_obj_is_int(args[1])) {
        vx_obj_get_array(args[1], &n, &items);
    }
    if (n != a->ndim) {
        vx_raise_ValueError(VX_ERROR_TEXT("axes don't match array"));
    }
    // One bit per axis already used. With exactly ndim entries and no repeats, the list has to be
    // a permutation. Negative axes are normalised first, so (0, -2) on a 2-d array is caught as a
    // repeat.
    unsigned seen = 0;
    for (size_t d = 0; d < n; d++) {
        axes[d] = ulab_axis_arg(items[d], a->ndim);
        if (seen & (1u << axes[d])) {
            vx_raise_ValueError(VX_ERROR_TEXT("repeated axis in transpose"));
        }
        seen |= 1u << axes[d];
    }
    return VX_OBJ_FROM_PTR(ulab_transpose(a, axes));
}
static VX_DEFINE_CONST_FUN_OBJ_VAR(ndarray_transpose_obj, 1, ndarray_transpose);

static vx_obj_t ndarray_flatten(size_t n_args, const vx_obj_t *args) {
    ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(args[0]);
    // Copies in every case, so the result never shares memory with a; one dimension over the
    // packed copy always works as a view.
    ulab_ndarray_t *c = ulab_copy(a, a->dtype);
    size_t n = a->size;
    return VX_OBJ_FROM_PTR(ulab_reshape_view(c, 1, &n));
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ndarray_flatten_obj, 1, 2, ndarray_flatten);

static vx_obj_t ndarray_ravel(size_t n_args, const vx_obj_t *args) {
    ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(args[0]);
    size_t n = a->size;
    // Unlike flatten this shares a's memory where its layout allows and copies only otherwise, so
    // writes to the result may or may not reach a.
    return VX_OBJ_FROM_PTR(ulab_reshape(a, 1, &n));
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ndarray_ravel_obj, 1, 2, ndarray_ravel);

static vx_obj_t ndarray_squeeze(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_self, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_axis, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[2];
    vx_arg_parse_all(n_args, pos_args, kw_args, 2, allowed_args, args);
    ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(args[0].u_obj);
    size_t shape[ULAB_MAX_DIMS];
    int32_t strides[ULAB_MAX_DIMS];
    size_t nd = 0;
    // Bit d allows axis d to be dropped. By default axes 0 to 3 all qualify, and a named axis
    // narrows this to one.
    unsigned only = 0xf;
    if (args[1].u_obj != vx_const_none) {
        size_t ax = ulab_axis_arg(args[1].u_obj, a->ndim);
        if (a->shape[ax] != 1) {
            vx_raise_ValueError(VX_ERROR_TEXT("cannot select an axis to squeeze out which has size not equal to one"));
        }
        only = 1u << ax;
    }
    // Dropping a dimension of length one never changes an element's address, so the remaining
    // strides stay valid and the result is a view.
    for (size_t d = 0; d < a->ndim; d++) {
        if (a->shape[d] == 1 && (only & (1u << d))) {
            continue;
        }
        shape[nd] = a->shape[d];
        strides[nd] = a->strides[d];
        nd++;
    }
    return VX_OBJ_FROM_PTR(ulab_view(a, nd, shape, strides, ulab_data(a)));
}
static VX_DEFINE_CONST_FUN_OBJ_KW(ndarray_squeeze_obj, 1, ndarray_squeeze);

static vx_obj_t ndarray_copy(vx_obj_t self_in) {
    ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(self_in);
    return VX_OBJ_FROM_PTR(ulab_copy(a, a->dtype));
}
static VX_DEFINE_CONST_FUN_OBJ_1(ndarray_copy_obj, ndarray_copy);

static vx_obj_t ndarray_astype(vx_obj_t self_in, vx_obj_t dtype_in) {
    ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(self_in);
    return VX_OBJ_FROM_PTR(ulab_copy(a, ulab_dtype_arg(dtype_in, ULAB_FLOAT)));
}
static VX_DEFINE_CONST_FUN_OBJ_2(ndarray_astype_obj, ndarray_astype);

static vx_obj_t ndarray_fill(vx_obj_t self_in, vx_obj_t value) {
    ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(self_in);
    // The value is turned into a 0-d array of a's own dtype and broadcast over a. ulab_assign also
    // refuses a read-only a.
    ulab_assign(a, ulab_from_scalar(value, a->dtype));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(ndarray_fill_obj, ndarray_fill);

// ---- To Python values -------------------------------------------------------------------------

static vx_obj_t tolist_at(ulab_ndarray_t *a, size_t dim, const byte *p) {
    // One level of recursion per dimension, with p moving by that dimension's stride, so views and
    // transposed arrays come out in logical order. A 0-d array gives the bare value, not a list.
    if (dim == a->ndim) {
        return ulab_get_item(a->dtype, p);
    }
    vx_obj_t list = vx_obj_new_list(0, nullptr);
    for (size_t i = 0; i < a->shape[dim]; i++) {
        vx_obj_list_append(list, tolist_at(a, dim + 1, p + (int32_t)i * a->strides[dim]));
    }
    return list;
}

vx_obj_t ulab_tolist(ulab_ndarray_t *a) {
    return tolist_at(a, 0, ulab_data(a));
}

static vx_obj_t ndarray_tolist(vx_obj_t self_in) {
    return ulab_tolist(VX_OBJ_TO_PTR<ulab_ndarray_t>(self_in));
}
static VX_DEFINE_CONST_FUN_OBJ_1(ndarray_tolist_obj, ndarray_tolist);

static vx_obj_t ndarray_tobytes(vx_obj_t self_in) {
    // Bytes are produced in C order with no gaps: a strided view is packed into a copy first, a
    // contiguous array is read where it is.
    ulab_ndarray_t *a = ulab_contiguous(VX_OBJ_TO_PTR<ulab_ndarray_t>(self_in), VX_OBJ_TO_PTR<ulab_ndarray_t>(self_in)->dtype);
    return vx_obj_new_bytes(a->data, a->size * a->itemsize);
}
static VX_DEFINE_CONST_FUN_OBJ_1(ndarray_tobytes_obj, ndarray_tobytes);

// item(): the one element; item(i): the element at flat index i; item(i, j,
// ...): at that index.
static vx_obj_t ndarray_item(size_t n_args, const vx_obj_t *args) {
    ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(args[0]);
    byte *p = ulab_data(a);
    if (n_args == 1) {
        if (a->size != 1) {
            vx_raise_ValueError(VX_ERROR_TEXT("can only convert an array of size 1 to a Python scalar"));
        }
        return ulab_get_item(a->dtype, p);
    }
    if (n_args == 2) {
        vx_int_t i = vx_obj_get_int(args[1]);
        // Negative indices count from the end of the flattened array; for size 6, -1 becomes 5.
        // What is still out of range raises before any address is formed.
        if (i < 0) {
            i += (vx_int_t)a->size;
        }
        if (i < 0 || (size_t)i >= a->size) {
            vx_raise_IndexError(VX_ERROR_TEXT("index out of bounds"));
        }
        // Splits the flat index from the last dimension outwards and applies each stride. For
        // shape (2, 3), i = 4 gives column 4 % 3 = 1 and row 4 / 3 = 1, so the C-order meaning
        // holds for any memory layout.
        for (size_t d = a->ndim; d-- > 0;) {
            p += (int32_t)((size_t)i % a->shape[d]) * a->strides[d];
            i = (vx_int_t)((size_t)i / a->shape[d]);
        }
        return ulab_get_item(a->dtype, p);
    }
    // Several indices go through ordinary subscription as a tuple; the sentinel asks for a read,
    // not a store.
    return vx_obj_subscr(args[0], vx_obj_new_tuple(n_args - 1, args + 1), VX_OBJ_SENTINEL);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR(ndarray_item_obj, 1, ndarray_item);

// ---- Attributes --------------------------------------------------------------------------------

static void ndarray_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest) {
    ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(self_in);
    // The sentinel in dest[0] marks a store or a delete, and a null dest[1] tells a delete from a
    // store.
    if (dest[0] == VX_OBJ_SENTINEL) {
        // a.shape = (...) reshapes in place, where no copy is needed.
        if (attr == VX_QSTR_shape && dest[1] != VX_OBJ_NULL) {
            size_t shape[ULAB_MAX_DIMS];
            size_t nd = ulab_shape_arg(dest[1], shape);
            resolve_shape(a, nd, shape);
            ulab_ndarray_t *v = ulab_reshape_view(a, nd, shape);
            if (v == nullptr) {
                vx_raise_AttributeError(VX_ERROR_TEXT(
                    "Incompatible shape for in-place modification. Use `.reshape()` to make a copy with the desired shape."));
            }
            // Only ndim, extents and strides are replaced. Data pointer, offset and size remain
            // right because the element count is unchanged and the view starts at the same
            // element.
            a->ndim = v->ndim;
            for (size_t d = 0; d < ULAB_MAX_DIMS; d++) {
                a->shape[d] = v->shape[d];
                a->strides[d] = v->strides[d];
            }
            // Clearing dest[0] reports the store as done. Other attribute names leave dest
            // untouched.
            dest[0] = VX_OBJ_NULL;
        }
        return;
    }
    switch (attr) {
        case VX_QSTR_shape:
            dest[0] = ulab_shape_tuple(a->ndim, a->shape);
            break;
        case VX_QSTR_size:
            dest[0] = vx_obj_new_int_from_uint(a->size);
            break;
        case VX_QSTR_ndim:
            dest[0] = VX_OBJ_NEW_SMALL_INT(a->ndim);
            break;
        case VX_QSTR_dtype:
            dest[0] = ulab_dtype_obj(a->dtype);
            break;
        case VX_QSTR_itemsize:
            dest[0] = VX_OBJ_NEW_SMALL_INT(a->itemsize);
            break;
        case VX_QSTR_nbytes:
            dest[0] = vx_obj_new_int_from_uint(a->size * a->itemsize);
            break;
        case VX_QSTR_strides: {
            vx_obj_t items[ULAB_MAX_DIMS];
            for (size_t d = 0; d < a->ndim; d++) {
                items[d] = VX_OBJ_NEW_SMALL_INT(a->strides[d]);
            }
            dest[0] = vx_obj_new_tuple(a->ndim, items);
            break;
        }
        case VX_QSTR_T:
            dest[0] = VX_OBJ_FROM_PTR(ulab_transpose(a, nullptr));
            break;
        default:
            // Passes names not handled here on to the type's locals table, which is where the
            // methods live.
            dest[1] = VX_OBJ_SENTINEL;
            break;
    }
}

// ---- Unary operators, truth and conversion -----------------------------------------------------------

static vx_obj_t ndarray_unary_op(vx_unary_op_t op, vx_obj_t self_in) {
    ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(self_in);
    switch (op) {
        case VX_UNARY_OP_LEN:
            if (a->ndim == 0) {
                vx_raise_TypeError(VX_ERROR_TEXT("len() of unsized object"));
            }
            return vx_obj_new_int_from_uint(a->shape[0]);
        case VX_UNARY_OP_BOOL:
            if (a->size != 1) {
                // An empty array is false, a single element decides by its value, and anything
                // larger raises, so a comparison of whole arrays cannot be used by accident as a
                // condition.
                if (a->size == 0) {
                    return vx_const_false;
                }
                vx_raise_ValueError(VX_ERROR_TEXT(
                    "The truth value of an array with more than one element is ambiguous. Use a.any() or a.all()"));
            }
            // The test goes through float, so a NaN element counts as true.
            return vx_obj_new_bool(ulab_get_float(a->dtype, ulab_data(a)) != 0);
        case VX_UNARY_OP_HASH:
            vx_raise_TypeError(VX_ERROR_TEXT("unhashable type: 'ndarray'"));
        case VX_UNARY_OP_INT_MAYBE:
        case VX_UNARY_OP_FLOAT_MAYBE:
            // Only a 0-dimensional array is a number; that keeps 1.5 * a
            // an array operation whatever a's size.
            if (a->ndim != 0) {
                return VX_OBJ_NULL;
            }
            if (op == VX_UNARY_OP_FLOAT_MAYBE) {
                return vx_obj_new_float(ulab_get_float(a->dtype, ulab_data(a)));
            }
            if (a->dtype == ULAB_FLOAT) {
                return vx_obj_new_int_from_float(*reinterpret_cast<float *>(ulab_data(a)));
            }
            // A boolean is read as uint8 so that int() gives 0 or 1 and not a bool object.
            return ulab_get_item(a->dtype == ULAB_BOOL ? ULAB_UINT8 : a->dtype, ulab_data(a));
        case VX_UNARY_OP_SIZEOF:
            // Storage is counted only when data is the owned block itself, as ulab_new_raw sets
            // it. A view that starts further in reports just its header.
            return VX_OBJ_NEW_SMALL_INT(sizeof(ulab_ndarray_t) + (a->data == VX_OBJ_TO_PTR<byte>(a->owner) ? a->size * a->itemsize : 0));
        default:
            return ulab_unary_op(op, self_in);
    }
}

// ---- Iteration ---------------------------------------------------------------------------------------

// Fits the iterator buffer: the array and the next index.
struct ndarray_iter_t {
    vx_obj_base_t base;
    vx_obj_t array;
    size_t index;
};

static vx_obj_t ndarray_iter_next(vx_obj_t self_in) {
    ndarray_iter_t *it = VX_OBJ_TO_PTR<ndarray_iter_t>(self_in);
    ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(it->array);
    // The length is read from the array at each step and not stored at the start. The index
    // advances only when an element is handed out, so an exhausted iterator keeps reporting its
    // end.
    if (it->index >= a->shape[0]) {
        return VX_OBJ_STOP_ITERATION;
    }
    // Indexing gives a plain element for one dimension and a sub-array for more, exactly as a[i]
    // does.
    return ulab_ndarray_subscr(it->array, VX_OBJ_NEW_SMALL_INT(it->index++), VX_OBJ_SENTINEL);
}

VX_DEFINE_CONST_OBJ_TYPE(ulab_ndarray_iter_type, VX_QSTR_iterator, TYPE_FLAG_ITER_IS_ITERNEXT,
    vx_slot_iter(ndarray_iter_next));

static vx_obj_t ndarray_getiter(vx_obj_t self_in, vx_obj_iter_buf_t *iter_buf) {
    ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(self_in);
    // A 0-d array has no shape[0] to count against, so it is refused before an iterator exists.
    if (a->ndim == 0) {
        vx_raise_TypeError(VX_ERROR_TEXT("iteration over a 0-d array"));
    }
    static_assert(sizeof(ndarray_iter_t) <= sizeof(vx_obj_iter_buf_t));
    // The caller may lend a buffer to save a heap allocation. The assertion above guarantees that
    // the iterator fits, and the type is set below because a lent buffer carries none.
    ndarray_iter_t *it = iter_buf ? reinterpret_cast<ndarray_iter_t *>(iter_buf) : vx_obj_malloc(ndarray_iter_t, &ulab_ndarray_iter_type);
    it->base.type = &ulab_ndarray_iter_type;
    it->array = self_in;
    it->index = 0;
    return VX_OBJ_FROM_PTR(it);
}

// ---- Buffer protocol ----------------------------------------------------------------------------------

static vx_int_t ndarray_get_buffer(vx_obj_t self_in, vx_buffer_info_t *info, vx_uint_t flags) {
    ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(self_in);
    // A buffer is one unbroken run of bytes, so strided or flipped arrays cannot offer one. Asking
    // to write to a read-only array fails likewise; a non-zero return means no buffer.
    if (!ulab_is_c_contiguous(a) || ((flags & VX_BUFFER_WRITE) && (a->flags & ULAB_FLAG_READONLY))) {
        return 1;
    }
    info->buf = ulab_data(a);
    // The length is in bytes, not elements: six 2-byte items report 12.
    info->len = a->size * a->itemsize;
    info->typecode = ulab_dtype_info[a->dtype].typecode;
    return 0;
}

// ---- Construction: ndarray(shape, dtype=float) is zeros(shape) -------------------------------------

static vx_obj_t ndarray_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    enum { ARG_shape, ARG_dtype };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_shape, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_dtype, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t vals[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, args, VX_ARRAY_SIZE(allowed_args), allowed_args, vals);
    size_t shape[ULAB_MAX_DIMS];
    size_t nd = ulab_shape_arg(vals[ARG_shape].u_obj, shape);
    // The memory comes zero-filled from ulab_new, so the constructor needs no separate clearing
    // step.
    return VX_OBJ_FROM_PTR(ulab_new(ulab_dtype_arg(vals[ARG_dtype].u_obj, ULAB_FLOAT), nd, shape));
}

// Entries named ulab_ are mostly the same objects that numpy exposes as functions, called with the
// array as first argument. round and sort differ: the methods have objects of their own, so
// changing numpy.round or numpy.sort does not change them.
static const vx_rom_map_elem_t ndarray_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_all), VX_ROM_PTR(&ulab_all_obj)},
    {VX_ROM_QSTR(VX_QSTR_any), VX_ROM_PTR(&ulab_any_obj)},
    {VX_ROM_QSTR(VX_QSTR_argmax), VX_ROM_PTR(&ulab_argmax_obj)},
    {VX_ROM_QSTR(VX_QSTR_argmin), VX_ROM_PTR(&ulab_argmin_obj)},
    {VX_ROM_QSTR(VX_QSTR_argsort), VX_ROM_PTR(&ulab_argsort_obj)},
    {VX_ROM_QSTR(VX_QSTR_astype), VX_ROM_PTR(&ndarray_astype_obj)},
    {VX_ROM_QSTR(VX_QSTR_clip), VX_ROM_PTR(&ulab_clip_obj)},
    {VX_ROM_QSTR(VX_QSTR_copy), VX_ROM_PTR(&ndarray_copy_obj)},
    {VX_ROM_QSTR(VX_QSTR_cumsum), VX_ROM_PTR(&ulab_cumsum_obj)},
    {VX_ROM_QSTR(VX_QSTR_dot), VX_ROM_PTR(&ulab_dot_obj)},
    {VX_ROM_QSTR(VX_QSTR_fill), VX_ROM_PTR(&ndarray_fill_obj)},
    {VX_ROM_QSTR(VX_QSTR_flatten), VX_ROM_PTR(&ndarray_flatten_obj)},
    {VX_ROM_QSTR(VX_QSTR_item), VX_ROM_PTR(&ndarray_item_obj)},
    {VX_ROM_QSTR(VX_QSTR_max), VX_ROM_PTR(&ulab_max_obj)},
    {VX_ROM_QSTR(VX_QSTR_mean), VX_ROM_PTR(&ulab_mean_obj)},
    {VX_ROM_QSTR(VX_QSTR_min), VX_ROM_PTR(&ulab_min_obj)},
    {VX_ROM_QSTR(VX_QSTR_nonzero), VX_ROM_PTR(&ulab_nonzero_obj)},
    {VX_ROM_QSTR(VX_QSTR_prod), VX_ROM_PTR(&ulab_prod_obj)},
    {VX_ROM_QSTR(VX_QSTR_ravel), VX_ROM_PTR(&ndarray_ravel_obj)},
    {VX_ROM_QSTR(VX_QSTR_reshape), VX_ROM_PTR(&ndarray_reshape_obj)},
    {VX_ROM_QSTR(VX_QSTR_round), VX_ROM_PTR(&ulab_round_obj)},
    {VX_ROM_QSTR(VX_QSTR_sort), VX_ROM_PTR(&ulab_sort_method_obj)},
    {VX_ROM_QSTR(VX_QSTR_squeeze), VX_ROM_PTR(&ndarray_squeeze_obj)},
    {VX_ROM_QSTR(VX_QSTR_std), VX_ROM_PTR(&ulab_std_obj)},
    {VX_ROM_QSTR(VX_QSTR_sum), VX_ROM_PTR(&ulab_sum_obj)},
    {VX_ROM_QSTR(VX_QSTR_tobytes), VX_ROM_PTR(&ndarray_tobytes_obj)},
    {VX_ROM_QSTR(VX_QSTR_tolist), VX_ROM_PTR(&ndarray_tolist_obj)},
    {VX_ROM_QSTR(VX_QSTR_transpose), VX_ROM_PTR(&ndarray_transpose_obj)},
};
static VX_DEFINE_CONST_DICT(ndarray_locals, ndarray_locals_table);

static vx_obj_t ndarray_binary_op(vx_binary_op_t op, vx_obj_t lhs, vx_obj_t rhs) {
    return ulab_binary_op(op, lhs, rhs);
}

VX_DEFINE_CONST_OBJ_TYPE(ulab_type_ndarray, VX_QSTR_ndarray,
    TYPE_FLAG_EQ_ANY_TYPE | TYPE_FLAG_EQ_OWN_NE | TYPE_FLAG_EQ_IRREFLEXIVE | TYPE_FLAG_STACK_SLICE,
    vx_slot_make_new(ndarray_make_new),
    vx_slot_print(ulab_ndarray_print),
    vx_slot_unary_op(ndarray_unary_op),
    vx_slot_binary_op(ndarray_binary_op),
    vx_slot_attr(ndarray_attr),
    vx_slot_subscr(ulab_ndarray_subscr),
    vx_slot_iter(ndarray_getiter),
    vx_slot_buffer(ndarray_get_buffer),
    vx_slot_locals_dict(&ndarray_locals));

// ---- Exceptions --------------------------------------------------------------------------------------

// AxisError is both a ValueError and an IndexError, as in numpy.
static const struct {
    // Laid out by hand as a constant tuple of two: type pointer, length, then the items. It must
    // follow the layout of the interpreter's tuple object, since the type below uses it as its
    // parent.
    vx_obj_base_t base;
    size_t len;
    vx_obj_t items[2];
} axis_error_bases = {{&vx_type_tuple}, 2, {VX_ROM_PTR(&vx_type_ValueError), VX_ROM_PTR(&vx_type_IndexError)}};

// With the tuple as parent, both except ValueError and except IndexError catch it.
VX_DEFINE_CONST_OBJ_TYPE(ulab_type_AxisError, VX_QSTR_AxisError, 0,
    vx_slot_make_new(vx_obj_exception_make_new), vx_slot_print(vx_obj_exception_print),
    vx_slot_attr(vx_obj_exception_attr), vx_slot_parent(&axis_error_bases));

// Derives directly from Exception, so a handler for ValueError does not catch it, unlike
// AxisError.
VX_DEFINE_CONST_OBJ_TYPE(ulab_type_LinAlgError, VX_QSTR_LinAlgError, 0,
    vx_slot_make_new(vx_obj_exception_make_new), vx_slot_print(vx_obj_exception_print),
    vx_slot_attr(vx_obj_exception_attr), vx_slot_parent(&vx_type_Exception));
