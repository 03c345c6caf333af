// Dense linear algebra on C-ordered float matrices, shared by the linalg
// modules and polyfit.
#pragma once

#include "extmod/ulab/ndarray.h"

// Householder QR of the m x n matrix a in place: R in the upper triangle,
// the reflectors below it (each with an implicit leading 1) and their
// scales in tau (min(m, n) entries). H_k = I - tau_k v_k v_k^T, and R's
// diagonal has the sign opposite to the column's leading element (a
// negative zero counting as negative), as LAPACK chooses it.
void ulab_householder_qr(float *a, size_t m, size_t n, float *tau);
// Applies Q^T (of ulab_householder_qr's factors) to the m x p matrix b.
void ulab_apply_qt(const float *qr, size_t m, size_t n, const float *tau, float *b, size_t p);
// Solves the triangular system t x = b in place for the n x p matrix b;
// t is n x n (only its lower or upper triangle is read); a zero on the
// diagonal raises LinAlgError.
void ulab_solve_triangular(const float *t, size_t n, bool lower, bool unit_diagonal, float *b, size_t p);
// The eigenvalues (ascending, into w) and eigenvectors (columns of v, n x n)
// of the symmetric n x n matrix a, which is overwritten (Jacobi rotations).
void ulab_symmetric_eigen(float *a, size_t n, float *w, float *v);
