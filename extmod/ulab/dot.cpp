// dot (and the @ operator): inner products of vectors, matrix-vector and
// matrix-matrix products. The result has the operands' promoted type;
// floats are multiplied in float, integers in 32 bits and wrapped to the
// result type (as numpy's arithmetic in that type wraps).
#include <cstring>

#include "extmod/ulab/ndarray.h"
#include "extmod/ulab/binop.h"

template <typename C> static VX_ALWAYS_INLINE C mul_add(C acc, C x, C y) {
    if constexpr ((C)0.5 != 0) {
        return acc + x * y;
    } else {
        return (C)((uint32_t)acc + (uint32_t)x * (uint32_t)y);
    }
}

// x + y, wrapping for integers.
template <typename C> static VX_ALWAYS_INLINE C add(C x, C y) {
    return mul_add(x, (C)1, y);
}

// c (n x m) = a (n x k) . b (k x m), all C-ordered. Four columns of a row
// of c are summed at a time in registers, each product of a's element with
// four of b's row added in, so every loaded value serves several products
// and the result is stored once.
template <typename C> static void matmul(const C *a, const C *b, C *c, size_t n, size_t k, size_t m) {
    for (size_t i = 0; i < n; i++) {
        const C *arow = a + i * k;
        C *row = c + i * m;
        size_t j = 0;
        for (; j + 4 <= m; j += 4) {
            C s0 = 0, s1 = 0, s2 = 0, s3 = 0;
            const C *bp = b + j;
            for (size_t p = 0; p < k; p++, bp += m) {
                C x = arow[p];
                s0 = mul_add(s0, x, bp[0]);
                s1 = mul_add(s1, x, bp[1]);
                s2 = mul_add(s2, x, bp[2]);
                s3 = mul_add(s3, x, bp[3]);
            }
            row[j] = s0;
            row[j + 1] = s1;
            row[j + 2] = s2;
            row[j + 3] = s3;
        }
        for (; j < m; j++) {
            C s = 0;
            for (size_t p = 0; p < k; p++) {
                s = mul_add(s, arow[p], b[p * m + j]);
            }
            row[j] = s;
        }
    }
}

// The inner product of two vectors of n elements, four running sums (in
// registers).
template <typename C> static C inner(const C *a, const C *b, size_t n) {
    C s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 = mul_add(s0, a[i], b[i]);
        s1 = mul_add(s1, a[i + 1], b[i + 1]);
        s2 = mul_add(s2, a[i + 2], b[i + 2]);
        s3 = mul_add(s3, a[i + 3], b[i + 3]);
    }
    for (; i < n; i++) {
        s0 = mul_add(s0, a[i], b[i]);
    }
    return add(add(s0, s1), add(s2, s3));
}

VX_NORETURN static void raise_not_aligned(const ulab_ndarray_t *a, const ulab_ndarray_t *b, size_t da, size_t db) {
    char b1[48], b2[48];
    vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("shapes %s and %s not aligned: %d (dim %d) != %d (dim %d)"),
        ulab_shape_text(b1, a->ndim, a->shape), ulab_shape_text(b2, b->ndim, b->shape), (int)a->shape[da], (int)da,
        (int)b->shape[db], (int)db);
}

// dot(a, b): a number times an array multiplies; vectors and matrices of at
// most two dimensions multiply as matrices, a vector being a row on the
// left and a column on the right, and dimensions of length 1 dropped from
// the result as numpy drops them.
static vx_obj_t numpy_dot(vx_obj_t a_in, vx_obj_t b_in) {
    ulab_ndarray_t *a = ulab_from_obj(a_in, ULAB_NUM_DTYPES);
    ulab_ndarray_t *b = ulab_from_obj(b_in, ULAB_NUM_DTYPES);
    if (a->ndim == 0 || b->ndim == 0) {
        return ulab_return(VX_OBJ_TO_PTR<ulab_ndarray_t>(ulab_elementwise(ULAB_OP_MUL, a_in, b_in, nullptr)));
    }
    if (a->ndim > 2 || b->ndim > 2) {
        vx_raise_ValueError(VX_ERROR_TEXT("dot supports arrays of at most 2 dimensions"));
    }
    // As matrices: a vector on the left is a row, on the right a column.
    size_t n = a->ndim == 2 ? a->shape[0] : 1;
    size_t k = a->shape[a->ndim - 1];
    size_t kb = b->shape[0];
    size_t m = b->ndim == 2 ? b->shape[1] : 1;
    if (k != kb) {
        raise_not_aligned(a, b, a->ndim - 1, 0);
    }
    uint8_t r = ulab_promote(a->dtype, b->dtype);
    uint8_t c = r == ULAB_FLOAT || r == ULAB_INT32 ? ULAB_FLOAT : ULAB_INT32;
    ulab_ndarray_t *ac = ulab_contiguous(a, c);
    ulab_ndarray_t *bc = ulab_contiguous(b, c);
    size_t shape[2];
    size_t nd = 0;
    if (a->ndim == 2) {
        shape[nd++] = n;
    }
    if (b->ndim == 2) {
        shape[nd++] = m;
    }
    ulab_ndarray_t *out = ulab_new_raw(c, nd, shape);
    if (nd == 0) {
        if (c == ULAB_FLOAT) {
            *reinterpret_cast<float *>(out->data) =
                inner(reinterpret_cast<const float *>(ac->data), reinterpret_cast<const float *>(bc->data), k);
        } else {
            *reinterpret_cast<int32_t *>(out->data) =
                inner(reinterpret_cast<const int32_t *>(ac->data), reinterpret_cast<const int32_t *>(bc->data), k);
        }
    } else if (c == ULAB_FLOAT) {
        matmul(reinterpret_cast<const float *>(ac->data), reinterpret_cast<const float *>(bc->data),
            reinterpret_cast<float *>(out->data), n, k, m);
    } else {
        matmul(reinterpret_cast<const int32_t *>(ac->data), reinterpret_cast<const int32_t *>(bc->data),
            reinterpret_cast<int32_t *>(out->data), n, k, m);
    }
    if (ac != a) {
        m_free(ac->data);
    }
    if (bc != b) {
        m_free(bc->data);
    }
    if (ulab_materialize(r) != c) {
        out = ulab_copy(out, r);
    }
    return ulab_return(out);
}
VX_DEFINE_CONST_FUN_OBJ_2(ulab_dot_obj, numpy_dot);
