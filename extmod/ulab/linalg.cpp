// numpy.linalg: inv, det, eig and eigh (symmetric matrices), cholesky, qr
// and norm, on single-precision copies of the operands; and the dense
// kernels (Householder QR, triangular solves, Jacobi rotations) that
// scipy.linalg and polyfit share.
#include <cmath>
#include <cstring>

#include "extmod/ulab/ndarray.h"
#include "py/builtin.h"
#include "extmod/ulab/linalg.h"
#include "py/argcheck.h"
#include "py/objstr.h"

// ---- Kernels ------------------------------------------------------------------------------------

void ulab_householder_qr(float *a, size_t m, size_t n, float *tau) {
    // Only min(m, n) reflections are made, so tau needs that many entries. The matrix is row-major
    // with a row step of n. Afterwards R lies on and above the diagonal, and each reflection
    // vector v lies below it in its own column, with its leading 1 implied.
    size_t k = m < n ? m : n;
    for (size_t j = 0; j < k; j++) {
        // The column below the diagonal, scaled against overflow.
        float amax = 0;
        // The diagonal entry counts towards amax too, so every ratio taken below is at most 1 in
        // size and its square cannot overflow.
        for (size_t i = j; i < m; i++) {
            float v = fabsf(a[i * n + j]);
            amax = v > amax ? v : amax;
        }
        float alpha = a[j * n + j];
        float xnorm2 = 0;
        // An all-zero column would divide by zero here; skipping the sum leaves xnorm2 at 0, which
        // the next test turns into "no reflection".
        if (amax > 0) {
            for (size_t i = j + 1; i < m; i++) {
                float v = a[i * n + j] / amax;
                xnorm2 += v * v;
            }
        }
        // With nothing to eliminate below the diagonal, tau = 0 stands for H = I. ulab_apply_qt
        // and linalg_qr test for that value and skip the step. The diagonal entry keeps its own
        // sign in this case.
        if (xnorm2 == 0) {
            tau[j] = 0;
            continue;
        }
        float an = alpha / amax;
        float norm = amax * sqrtf(an * an + xnorm2);
        // Opposite in sign to alpha, a negative zero counting as negative.
        float beta = -copysignf(norm, alpha);
        // For the column (3, 4): amax = 4, norm = 4 * sqrt(0.5625 + 1) = 5, beta = -5, tau = (-5 -
        // 3) / -5 = 1.6 and inv = 1/8, so v = (1, 0.5). Applying H then gives (-5, 0).
        tau[j] = (beta - alpha) / beta;
        // Since beta has the opposite sign to alpha, this difference adds two magnitudes: it loses
        // no digits to cancellation and is not zero.
        float inv = 1.0f / (alpha - beta);
        for (size_t i = j + 1; i < m; i++) {
            a[i * n + j] *= inv;
        }
        // The diagonal slot goes to R, which is why the 1 at the head of v has to stay implied.
        a[j * n + j] = beta;
        // Apply H = I - tau v v^T to the columns on the right.
        for (size_t c = j + 1; c < n; c++) {
            // The sum starts from the row j entry because v is 1 there; the loop adds the stored
            // part of v.
            float s = a[j * n + c];
            for (size_t i = j + 1; i < m; i++) {
                s += a[i * n + j] * a[i * n + c];
            }
            s *= tau[j];
            a[j * n + c] -= s;
            for (size_t i = j + 1; i < m; i++) {
                a[i * n + c] -= s * a[i * n + j];
            }
        }
    }
}

// Overwrites b, an m by p row-major block, with Q^T b. It needs qr and tau as ulab_householder_qr
// left them, with the same m and n. Reflections run from the first to the last, which gives Q^T;
// the reverse order would give Q. When m >= n, the first n rows of qr can then go to
// ulab_solve_triangular as an upper triangle, since both use a row step of n.
void ulab_apply_qt(const float *qr, size_t m, size_t n, const float *tau, float *b, size_t p) {
    size_t k = m < n ? m : n;
    for (size_t j = 0; j < k; j++) {
        if (tau[j] == 0) {
            continue;
        }
        for (size_t c = 0; c < p; c++) {
            float s = b[j * p + c];
            for (size_t i = j + 1; i < m; i++) {
                s += qr[i * n + j] * b[i * p + c];
            }
            s *= tau[j];
            b[j * p + c] -= s;
            for (size_t i = j + 1; i < m; i++) {
                b[i * p + c] -= s * qr[i * n + j];
            }
        }
    }
}

// Solves T x = b in place for the p columns of b. Only the chosen triangle of t is read, so the
// other half may hold something else, such as reflection vectors or the second LU factor. With
// unit_diagonal the diagonal is not read either.
void ulab_solve_triangular(const float *t, size_t n, bool lower, bool unit_diagonal, float *b, size_t p) {
    for (size_t s = 0; s < n; s++) {
        // Lower systems run from the top row down and upper ones from the bottom up, so that the
        // rows of b used in the sums below already hold solutions.
        size_t i = lower ? s : n - 1 - s;
        float d = unit_diagonal ? 1.0f : t[i * n + i];
        // Only an exact zero raises; a tiny diagonal still divides and can give huge results. When
        // it raises, the rows handled before this one have already been overwritten in b.
        if (d == 0) {
            vx_raise_msg_varg(&ulab_type_LinAlgError, VX_ERROR_TEXT("singular matrix: resolution failed at diagonal %d"),
                (int)i);
        }
        for (size_t c = 0; c < p; c++) {
            float v = b[i * p + c];
            if (lower) {
                for (size_t j = 0; j < i; j++) {
                    v -= t[i * n + j] * b[j * p + c];
                }
            } else {
                for (size_t j = i + 1; j < n; j++) {
                    v -= t[i * n + j] * b[j * p + c];
                }
            }
            b[i * p + c] = v / d;
        }
    }
}

// Reduces the symmetric n by n matrix a to diagonal form by plane rotations, destroying a. The
// product of the rotations builds up in v, which starts as the identity, so column k of v is the
// eigenvector for w[k]. The caller supplies w with n entries and v with n * n.
void ulab_symmetric_eigen(float *a, size_t n, float *w, float *v) {
    for (size_t i = 0; i < n; i++) {
        for (size_t j = 0; j < n; j++) {
            v[i * n + j] = i == j ? 1.0f : 0.0f;
        }
    }
    // Cyclic Jacobi sweeps until the off-diagonal part is negligible.
    for (int sweep = 0; sweep < 50; sweep++) {
        // Both are sums of squares, so the 1e-14 limit means an off-diagonal norm of about 1e-7 of
        // the whole, near single precision. A NaN entry fails both tests and runs through all 50
        // sweeps, after which the current state is used as it is.
        float off = 0, total = 0;
        for (size_t i = 0; i < n; i++) {
            for (size_t j = 0; j < n; j++) {
                float x = a[i * n + j] * a[i * n + j];
                total += x;
                if (i != j) {
                    off += x;
                }
            }
        }
        if (off <= 1e-14f * total || off == 0) {
            break;
        }
        // Written as p + 1 < n because n - 1 would wrap around for an empty matrix.
        for (size_t p = 0; p + 1 < n; p++) {
            for (size_t q = p + 1; q < n; q++) {
                float apq = a[p * n + q];
                if (apq == 0) {
                    continue;
                }
                // The rotation is chosen to make a[p][q] zero. For [[2, 1], [1, 2]], theta = 0, t
                // = 1 and c = s = 0.7071; the diagonal becomes 1 and 3, with eigenvectors (0.7071,
                // -0.7071) and (0.7071, 0.7071).
                float theta = (a[q * n + q] - a[p * n + p]) / (2 * apq);
                // This is the smaller root of t^2 + 2 theta t - 1 = 0, so the angle is at most 45
                // degrees, which helps the sweeps converge. Taking theta = 0 as positive gives t =
                // 1 rather than no rotation.
                float t = (theta >= 0 ? 1.0f : -1.0f) / (fabsf(theta) + sqrtf(theta * theta + 1));
                float c = 1 / sqrtf(t * t + 1), s = t * c;
                for (size_t k = 0; k < n; k++) {
                    float akp = a[k * n + p], akq = a[k * n + q];
                    a[k * n + p] = c * akp - s * akq;
                    a[k * n + q] = s * akp + c * akq;
                }
                // The columns were rotated first and the rows now work on that result; together
                // they form J^T a J, which keeps a symmetric and its eigenvalues unchanged.
                for (size_t k = 0; k < n; k++) {
                    float apk = a[p * n + k], aqk = a[q * n + k];
                    a[p * n + k] = c * apk - s * aqk;
                    a[q * n + k] = s * apk + c * aqk;
                }
                // The eigenvectors take the column rotation only, v = v J.
                for (size_t k = 0; k < n; k++) {
                    float vkp = v[k * n + p], vkq = v[k * n + q];
                    v[k * n + p] = c * vkp - s * vkq;
                    v[k * n + q] = s * vkp + c * vkq;
                }
            }
        }
    }
    for (size_t i = 0; i < n; i++) {
        w[i] = a[i * n + i];
    }
    // Ascending, with the eigenvectors in step (selection sort: n is small).
    for (size_t i = 0; i + 1 < n; i++) {
        size_t best = i;
        for (size_t j = i + 1; j < n; j++) {
            if (w[j] < w[best]) {
                best = j;
            }
        }
        if (best != i) {
            float t = w[i];
            w[i] = w[best];
            w[best] = t;
            // The whole column moves with its eigenvalue, otherwise w[i] and column i of v would
            // no longer belong together.
            for (size_t k = 0; k < n; k++) {
                t = v[k * n + i];
                v[k * n + i] = v[k * n + best];
                v[k * n + best] = t;
            }
        }
    }
}

// ---- Arguments ----------------------------------------------------------------------------------

// A square matrix argument as a new C-ordered float copy (the caller may
// overwrite it).
static ulab_ndarray_t *square_matrix(vx_obj_t o) {
    // The dimension count is checked first because shape[1] has meaning only for a matrix. The
    // copy at the end lets lu_decompose and ulab_symmetric_eigen work in place without changing
    // the caller's array.
    ulab_ndarray_t *a = ulab_from_obj(o, ULAB_FLOAT);
    if (a->ndim != 2) {
        vx_raise_msg_varg(&ulab_type_LinAlgError,
            VX_ERROR_TEXT("%d-dimensional array given. Array must be two-dimensional"), (int)a->ndim);
    }
    if (a->shape[0] != a->shape[1]) {
        vx_raise_msg(&ulab_type_LinAlgError, VX_ERROR_TEXT("Last 2 dimensions of the array must be square"));
    }
    return ulab_copy(a, ULAB_FLOAT);
}

// Checks neither the element type nor the strides. Callers here pass arrays from ulab_copy,
// ulab_new or ulab_contiguous with ULAB_FLOAT and index them row by row.
static float *fdata(ulab_ndarray_t *a) {
    return reinterpret_cast<float *>(a->data);
}

// LU decomposition with partial pivoting in place; returns the sign of the
// row permutation, 0 when a pivot is exactly zero (singular). perm may be
// null.
static int lu_decompose(float *a, size_t n, size_t *perm) {
    // On success U lies on and above the diagonal and the multipliers of L lie below it, with L's
    // unit diagonal implied. perm[i] names the original row now at position i.
    int sign = 1;
    if (perm) {
        for (size_t i = 0; i < n; i++) {
            perm[i] = i;
        }
    }
    for (size_t k = 0; k < n; k++) {
        // Taking the largest entry in the column as pivot keeps the multipliers at most 1 in size,
        // which limits the growth of rounding errors.
        size_t piv = k;
        for (size_t i = k + 1; i < n; i++) {
            if (fabsf(a[i * n + k]) > fabsf(a[piv * n + k])) {
                piv = i;
            }
        }
        // The largest candidate being zero means that the rest of the column is zero as well. The
        // matrix is left partly factored, so its contents are of no use after a 0 return.
        if (a[piv * n + k] == 0) {
            return 0;
        }
        if (piv != k) {
            // The full row is swapped, including the multipliers left of column k, so that L stays
            // in the row order recorded in perm.
            for (size_t j = 0; j < n; j++) {
                float t = a[k * n + j];
                a[k * n + j] = a[piv * n + j];
                a[piv * n + j] = t;
            }
            if (perm) {
                size_t t = perm[k];
                perm[k] = perm[piv];
                perm[piv] = t;
            }
            sign = -sign;
        }
        // For [[1, 2], [3, 4]] the rows swap, giving sign -1 and pivot 3; then f = 1/3 and the
        // second pivot is 2 - 4/3 = 2/3. linalg_det multiplies -1 * 3 * 2/3 = -2.
        float inv = 1.0f / a[k * n + k];
        for (size_t i = k + 1; i < n; i++) {
            float f = a[i * n + k] * inv;
            a[i * n + k] = f;
            for (size_t j = k + 1; j < n; j++) {
                a[i * n + j] -= f * a[k * n + j];
            }
        }
    }
    return sign;
}

// ---- numpy.linalg -------------------------------------------------------------------------------

// inv(a): the inverse, from the LU factors; LinAlgError "Singular matrix"
// when a pivot is zero.
static vx_obj_t linalg_inv(vx_obj_t a_in) {
    ulab_ndarray_t *a = square_matrix(a_in);
    size_t n = a->shape[0];
    // One entry more than is used, so an empty matrix does not ask for a zero-sized block.
    size_t *perm = m_new(size_t, n + 1);
    float *lu = fdata(a);
    if (lu_decompose(lu, n, perm) == 0) {
        vx_raise_msg(&ulab_type_LinAlgError, VX_ERROR_TEXT("Singular matrix"));
    }
    ulab_ndarray_t *r = ulab_new(ULAB_FLOAT, 2, a->shape);
    float *x = fdata(r);
    // Columns of the permuted identity, forward then back substitution.
    for (size_t c = 0; c < n; c++) {
        // Row i of the factored matrix is row perm[i] of the original, so column c of the identity
        // has its 1 where perm[i] == c. L has a unit diagonal, hence no division in this pass.
        for (size_t i = 0; i < n; i++) {
            float v = perm[i] == c ? 1.0f : 0.0f;
            for (size_t j = 0; j < i; j++) {
                v -= lu[i * n + j] * x[j * n + c];
            }
            x[i * n + c] = v;
        }
        // The test-then-decrement form counts an unsigned index down to 0 without wrapping. For
        // [[1, 2], [3, 4]] and c = 0, the forward pass leaves (0, 1); this one gives 1 / (2/3) =
        // 1.5, then (0 - 4 * 1.5) / 3 = -2.
        for (size_t i = n; i-- > 0;) {
            float v = x[i * n + c];
            for (size_t j = i + 1; j < n; j++) {
                v -= lu[i * n + j] * x[j * n + c];
            }
            x[i * n + c] = v / lu[i * n + i];
        }
    }
    m_free(perm);
    return VX_OBJ_FROM_PTR(r);
}
static VX_DEFINE_CONST_FUN_OBJ_1(linalg_inv_obj, linalg_inv);

// det(a): the product of the LU pivots with the permutation's sign; 0 for
// a singular matrix.
static vx_obj_t linalg_det(vx_obj_t a_in) {
    ulab_ndarray_t *a = square_matrix(a_in);
    size_t n = a->shape[0];
    float *lu = fdata(a);
    int sign = lu_decompose(lu, n, nullptr);
    if (sign == 0) {
        return vx_obj_new_float(0.0f);
    }
    // An empty matrix has sign 1 and no pivots, so its determinant is 1.
    float d = (float)sign;
    for (size_t i = 0; i < n; i++) {
        d *= lu[i * n + i];
    }
    return vx_obj_new_float(d);
}
static VX_DEFINE_CONST_FUN_OBJ_1(linalg_det_obj, linalg_det);

// eig(a) and eigh(a) of a symmetric matrix: (eigenvalues ascending,
// eigenvectors as columns).
static vx_obj_t linalg_eig(vx_obj_t a_in) {
    ulab_ndarray_t *a = square_matrix(a_in);
    size_t n = a->shape[0];
    float *m = fdata(a);
    // The symmetry tolerance is relative to the largest entry: with a maximum of 100, mirrored
    // entries may differ by up to 0.001. An all-zero matrix passes, as 0 > 0 is false.
    float scale = 0;
    for (size_t i = 0; i < n * n; i++) {
        scale = fabsf(m[i]) > scale ? fabsf(m[i]) : scale;
    }
    for (size_t i = 0; i < n; i++) {
        for (size_t j = i + 1; j < n; j++) {
            if (fabsf(m[i * n + j] - m[j * n + i]) > 1e-5f * scale) {
                vx_raise_ValueError(VX_ERROR_TEXT("input matrix is not symmetric"));
            }
        }
    }
    ulab_ndarray_t *w = ulab_new_1d(ULAB_FLOAT, n);
    ulab_ndarray_t *v = ulab_new(ULAB_FLOAT, 2, a->shape);
    // Overwrites m, which is the private copy from square_matrix.
    ulab_symmetric_eigen(m, n, fdata(w), fdata(v));
    vx_obj_t items[2] = {VX_OBJ_FROM_PTR(w), VX_OBJ_FROM_PTR(v)};
    return vx_obj_new_tuple(2, items);
}
static VX_DEFINE_CONST_FUN_OBJ_1(linalg_eig_obj, linalg_eig);

// cholesky(a): the lower-triangular L with L L^T = a (from a's lower
// triangle); LinAlgError when a is not positive definite.
static vx_obj_t linalg_cholesky(vx_obj_t a_in) {
    ulab_ndarray_t *a = square_matrix(a_in);
    size_t n = a->shape[0];
    const float *m = fdata(a);
    ulab_ndarray_t *r = ulab_new(ULAB_FLOAT, 2, a->shape);
    float *l = fdata(r);
    // Works column by column, as each column needs the finished ones to its left. For [[4, 2], [2,
    // 3]]: the first column is (2, 1), then d = 3 - 1 = 2 and the last entry is 1.414. Symmetry is
    // not checked, and entries above the diagonal are not written.
    for (size_t j = 0; j < n; j++) {
        float d = m[j * n + j];
        for (size_t k = 0; k < j; k++) {
            d -= l[j * n + k] * l[j * n + k];
        }
        // Written as a negated test so that a NaN is refused too. A zero is also refused, so
        // semidefinite matrices fail, and the division by ljj below never meets a zero.
        if (!(d > 0)) {
            vx_raise_msg(&ulab_type_LinAlgError, VX_ERROR_TEXT("Matrix is not positive definite"));
        }
        float ljj = sqrtf(d);
        l[j * n + j] = ljj;
        for (size_t i = j + 1; i < n; i++) {
            float v = m[i * n + j];
            for (size_t k = 0; k < j; k++) {
                v -= l[i * n + k] * l[j * n + k];
            }
            l[i * n + j] = v / ljj;
        }
    }
    return VX_OBJ_FROM_PTR(r);
}
static VX_DEFINE_CONST_FUN_OBJ_1(linalg_cholesky_obj, linalg_cholesky);

// qr(a, mode='reduced'): q and r with q r = a; 'complete' gives the square
// q, 'r' only r.
static vx_obj_t linalg_qr(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_a, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_mode, VX_ARG_OBJ, {.u_rom_obj = VX_OBJ_NEW_QSTR(VX_QSTR_reduced)}},
    };
    vx_arg_val_t args[2];
    vx_arg_parse_all(n_args, pos_args, kw_args, 2, allowed_args, args);
    qstr mode = vx_obj_str_get_qstr(args[1].u_obj);
    if (mode != VX_QSTR_reduced && mode != VX_QSTR_complete && mode != VX_QSTR_r) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("Unrecognized mode '%q'"), mode);
    }
    ulab_ndarray_t *src = ulab_from_obj(args[0].u_obj, ULAB_FLOAT);
    if (src->ndim != 2) {
        vx_raise_msg_varg(&ulab_type_LinAlgError,
            VX_ERROR_TEXT("%d-dimensional array given. Array must be two-dimensional"), (int)src->ndim);
    }
    ulab_ndarray_t *a = ulab_copy(src, ULAB_FLOAT);
    size_t m = a->shape[0], n = a->shape[1];
    size_t k = m < n ? m : n;
    float *qr = fdata(a);
    float *tau = m_new(float, k + 1);
    ulab_householder_qr(qr, m, n, tau);
    // For a 4 by 2 input, 'reduced' gives q 4 by 2 and r 2 by 2, while 'complete' gives q 4 by 4
    // and r 4 by 2. Mode 'r' uses the reduced shape.
    size_t rrows = mode == VX_QSTR_complete ? m : k;
    size_t rshape[2] = {rrows, n};
    ulab_ndarray_t *r = ulab_new(ULAB_FLOAT, 2, rshape);
    for (size_t i = 0; i < rrows && i < m; i++) {
        // Starting at the diagonal leaves out the reflection vectors that share the storage below
        // it. Rows past the n-th copy nothing.
        for (size_t j = i; j < n; j++) {
            fdata(r)[i * n + j] = qr[i * n + j];
        }
    }
    if (mode == VX_QSTR_r) {
        m_free(tau);
        return VX_OBJ_FROM_PTR(r);
    }
    // Q = H_0 H_1 ... applied to the first columns of the identity.
    size_t qcols = mode == VX_QSTR_complete ? m : k;
    size_t qshape[2] = {m, qcols};
    ulab_ndarray_t *q = ulab_new(ULAB_FLOAT, 2, qshape);
    float *qd = fdata(q);
    for (size_t i = 0; i < qcols; i++) {
        qd[i * qcols + i] = 1;
    }
    // Q is H_0 H_1 ... H_(k-1), so the last reflection has to act first. This is the reverse of
    // the order in ulab_apply_qt, which forms Q^T.
    for (size_t j = k; j-- > 0;) {
        if (tau[j] == 0) {
            continue;
        }
        for (size_t c = 0; c < qcols; c++) {
            float s = qd[j * qcols + c];
            for (size_t i = j + 1; i < m; i++) {
                s += qr[i * n + j] * qd[i * qcols + c];
            }
            s *= tau[j];
            qd[j * qcols + c] -= s;
            for (size_t i = j + 1; i < m; i++) {
                qd[i * qcols + c] -= s * qr[i * n + j];
            }
        }
    }
    m_free(tau);
    vx_obj_t items[2] = {VX_OBJ_FROM_PTR(q), VX_OBJ_FROM_PTR(r)};
    return vx_obj_new_tuple(2, items);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(linalg_qr_obj, 0, linalg_qr);

// The vector norm of n floats for an order (NAN: the default 2-norm).
static float vector_norm(const float *x, size_t n, float ord) {
    // Only a NaN differs from itself, so the first test catches the "no order given" marker.
    if (ord != ord || ord == 2) {
        float s = 0;
        for (size_t i = 0; i < n; i++) {
            s += x[i] * x[i];
        }
        return sqrtf(s);
    }
    if (ord == INFINITY || ord == -INFINITY) {
        // Starting from the first element matters for -inf: a start of 0 would always win the
        // minimum. An empty vector gives 0.
        float best = n ? fabsf(x[0]) : 0;
        for (size_t i = 0; i < n; i++) {
            float v = fabsf(x[i]);
            best = ord > 0 ? (v > best ? v : best) : (v < best ? v : best);
        }
        return best;
    }
    // Counts the nonzero elements. It has to come before the general formula, which would divide
    // by this order.
    if (ord == 0) {
        float c = 0;
        for (size_t i = 0; i < n; i++) {
            c += x[i] != 0;
        }
        return c;
    }
    if (ord == 1) {
        float s = 0;
        for (size_t i = 0; i < n; i++) {
            s += fabsf(x[i]);
        }
        return s;
    }
    // Other orders, including -1, end here: (3, 6) with -1 gives 1 / (1/3 + 1/6) = 2. With a
    // negative order a zero element makes the sum infinite and the norm 0.
    float s = 0;
    for (size_t i = 0; i < n; i++) {
        s += powf(fabsf(x[i]), ord);
    }
    return powf(s, 1.0f / ord);
}

// The matrix norms: 'fro' (NAN), 'nuc' (0), 1, -1, inf, -inf, 2, -2.
static float matrix_norm(ulab_ndarray_t *a, float ord, bool nuc) {
    size_t m = a->shape[0], n = a->shape[1];
    const float *x = fdata(a);
    // The Frobenius norm is the 2-norm of all entries read as one flat vector. 'nuc' also arrives
    // with a NaN order, so the flag is tested first.
    if (!nuc && ord != ord) {
        return vector_norm(x, m * n, NAN);
    }
    if (nuc || ord == 2 || ord == -2) {
        // Singular values: square roots of the eigenvalues of a^T a.
        float *g = m_new(float, 2 * n * n + n);
        // One block holds all three work areas: g with n * n entries, w with n and v with n * n.
        // Freeing g releases them together.
        float *w = g + n * n, *v = w + n;
        for (size_t i = 0; i < n; i++) {
            for (size_t j = 0; j < n; j++) {
                float s = 0;
                for (size_t k = 0; k < m; k++) {
                    s += x[k * n + i] * x[k * n + j];
                }
                g[i * n + j] = s;
            }
        }
        ulab_symmetric_eigen(g, n, w, v);
        float r = 0;
        if (nuc) {
            for (size_t i = 0; i < n; i++) {
                // Rounding can turn a zero eigenvalue slightly negative, and its square root would
                // be NaN, so it is clamped to 0.
                r += sqrtf(w[i] > 0 ? w[i] : 0);
            }
        } else {
            // The eigenvalues come back in ascending order, so the largest is last and the
            // smallest first.
            float e = ord > 0 ? w[n - 1] : w[0];
            r = sqrtf(e > 0 ? e : 0);
        }
        m_free(g);
        return r;
    }
    // Orders 1 and -1 compare column sums, inf and -inf row sums. For [[1, -2], [3, 4]] the column
    // sums are 4 and 6 and the row sums 3 and 7, so the orders 1, -1, inf and -inf give 6, 4, 7
    // and 3.
    bool cols = ord == 1 || ord == -1;
    size_t outer = cols ? n : m, inner = cols ? m : n;
    float best = 0;
    for (size_t o = 0; o < outer; o++) {
        float s = 0;
        for (size_t i = 0; i < inner; i++) {
            s += fabsf(cols ? x[i * n + o] : x[o * n + i]);
        }
        // The first sum always becomes the starting value, so that the minimum is not held at 0.
        best = o == 0 ? s : ord > 0 ? (s > best ? s : best) : (s < best ? s : best);
    }
    return best;
}

// norm(x, ord=None, axis=None).
static vx_obj_t linalg_norm(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_x, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_ord, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_axis, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[3];
    vx_arg_parse_all(n_args, pos_args, kw_args, 3, allowed_args, args);
    // The norms over the whole array read the data as one flat run of floats, so it must have no
    // gaps.
    ulab_ndarray_t *a = ulab_contiguous(ulab_from_obj(args[0].u_obj, ULAB_FLOAT), ULAB_FLOAT);
    vx_obj_t ord_in = args[1].u_obj;
    // NaN means that no numeric order was given; it stays so for both 'fro' and 'nuc', which nuc
    // tells apart.
    float ord = NAN;
    bool nuc = false, named = false;
    if (vx_obj_is_str(ord_in)) {
        qstr q = vx_obj_str_get_qstr(ord_in);
        if (q != VX_QSTR_fro && q != VX_QSTR_nuc) {
            vx_raise_ValueError(VX_ERROR_TEXT("Invalid norm order for matrices."));
        }
        nuc = q == VX_QSTR_nuc;
        named = true;
    } else if (ord_in != vx_const_none) {
        ord = vx_obj_get_float(ord_in);
    }
    if (args[2].u_obj == vx_const_none) {
        // A matrix without an order skips this branch and takes the flat 2-norm below, which is
        // the same value as 'fro'.
        if (a->ndim == 2 && (ord_in != vx_const_none)) {
            if (!named && !(ord == 1 || ord == -1 || ord == 2 || ord == -2 || ord == INFINITY || ord == -INFINITY)) {
                vx_raise_ValueError(VX_ERROR_TEXT("Invalid norm order for matrices."));
            }
            return vx_obj_new_float(matrix_norm(a, ord, nuc));
        }
        if (named && a->ndim != 2) {
            vx_raise_ValueError(VX_ERROR_TEXT("Invalid norm order for vectors."));
        }
        // Matrices with an order have already returned, so this refuses an order for three or more
        // dimensions. Without an order, any number of dimensions is flattened.
        if (ord_in != vx_const_none && a->ndim > 1) {
            vx_raise_ValueError(VX_ERROR_TEXT("Improper number of dimensions to norm."));
        }
        return vx_obj_new_float(vector_norm(fdata(a), a->size, ord));
    }
    // With an axis each lane is a vector, so the matrix-only names are refused even for a 2-D
    // array.
    if (named) {
        vx_raise_ValueError(VX_ERROR_TEXT("Invalid norm order for vectors."));
    }
    size_t axis = ulab_axis_arg(args[2].u_obj, a->ndim);
    size_t shape[ULAB_MAX_DIMS];
    for (size_t d = 0; d < a->ndim; d++) {
        // The reduced axis stays with length 1 so that a and out have equal dimension counts while
        // ulab_lanes walks them together. Shape (2, 3, 4) with axis 1 gives (2, 1, 4) here and (2,
        // 4) after the final reshape.
        shape[d] = d == axis ? 1 : a->shape[d];
    }
    ulab_ndarray_t *out = ulab_new(ULAB_FLOAT, a->ndim, shape);
    size_t len = a->shape[axis];
    float *buf = m_new(float, len + 1);
    ulab_ndarray_t *ops[2] = {a, out};
    // Elements of a lane need not be adjacent in memory, while vector_norm expects them packed.
    // Each lane is therefore gathered into buf, with 4 bytes per float, before its norm goes to
    // the single output slot. buf is reused from lane to lane.
    ulab_lanes(2, ops, axis, [&](byte *const *p, const int32_t *s, const size_t *n) {
        ulab_conv[ULAB_FLOAT][ULAB_FLOAT](p[0], s[0], reinterpret_cast<byte *>(buf), 4, n[0]);
        *reinterpret_cast<float *>(p[1]) = vector_norm(buf, n[0], ord);
    });
    m_free(buf);
    size_t oshape[ULAB_MAX_DIMS];
    size_t nd = 0;
    for (size_t d = 0; d < a->ndim; d++) {
        if (d != axis) {
            oshape[nd++] = a->shape[d];
        }
    }
    return ulab_return(ulab_reshape(out, nd, oshape));
}
static VX_DEFINE_CONST_FUN_OBJ_KW(linalg_norm_obj, 0, linalg_norm);

// eig and eigh share one function object, so eig also raises ValueError for a matrix that is not
// symmetric.
static const vx_rom_map_elem_t linalg_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_ulab_dot_numpy_dot_linalg)},
    {VX_ROM_QSTR(VX_QSTR_LinAlgError), VX_ROM_PTR(&ulab_type_LinAlgError)},
    {VX_ROM_QSTR(VX_QSTR_cholesky), VX_ROM_PTR(&linalg_cholesky_obj)},
    {VX_ROM_QSTR(VX_QSTR_det), VX_ROM_PTR(&linalg_det_obj)},
    {VX_ROM_QSTR(VX_QSTR_eig), VX_ROM_PTR(&linalg_eig_obj)},
    {VX_ROM_QSTR(VX_QSTR_eigh), VX_ROM_PTR(&linalg_eig_obj)},
    {VX_ROM_QSTR(VX_QSTR_inv), VX_ROM_PTR(&linalg_inv_obj)},
    {VX_ROM_QSTR(VX_QSTR_norm), VX_ROM_PTR(&linalg_norm_obj)},
    {VX_ROM_QSTR(VX_QSTR_qr), VX_ROM_PTR(&linalg_qr_obj)},
};
static VX_DEFINE_CONST_DICT(linalg_globals, linalg_globals_table);

const vx_obj_module_t ulab_numpy_linalg_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&linalg_globals)};
VX_REGISTER_MODULE(VX_QSTR_ulab_dot_numpy_dot_linalg, ulab_numpy_linalg_module);
