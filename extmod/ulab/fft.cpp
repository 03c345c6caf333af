// numpy.fft: the discrete Fourier transform of 2^k points by the radix-2
// Cooley-Tukey algorithm, in place on single-precision real and imaginary
// parts. There is no complex element type, so a transform takes the real
// part and optionally the imaginary part as two arrays, and gives back the
// pair: re, im = fft(x) and x, _ = ifft(re, im). ifft divides by n, as
// numpy's does.
//
// The twiddle factors come from a table of cos(2 pi k / n) for the first
// quarter turn, each computed directly (no recurrence, so no error builds
// up); sines and the other quarter follow by symmetry.
#include <cmath>
#include <cstring>

#include "extmod/ulab/ndarray.h"
#include "py/builtin.h"

bool ulab_is_power_of_2(size_t n) {
    return n != 0 && (n & (n - 1)) == 0;
}

void ulab_fft_inplace(float *re, float *im, size_t n, bool inverse) {
    if (n < 2) {
        return;
    }
    // Bit-reversed order.
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            float t = re[i];
            re[i] = re[j];
            re[j] = t;
            t = im[i];
            im[i] = im[j];
            im[j] = t;
        }
    }
    size_t quarter = n / 4;
    float *cosq = m_new(float, quarter + 1);
    const float turn = 6.28318530717958647692f / (float)n;
    for (size_t k = 0; k <= quarter; k++) {
        cosq[k] = cosf(turn * (float)k);
    }
    cosq[quarter] = quarter ? 0.0f : 1.0f;
    float sign = inverse ? 1.0f : -1.0f;
    for (size_t len = 2; len <= n; len <<= 1) {
        size_t half = len >> 1;
        size_t step = n / len;
        for (size_t j = 0; j < half; j++) {
            // w = exp(sign * 2 pi i k / n) with k = j * step < n / 2.
            size_t k = j * step;
            float c, s;
            if (n < 4) {
                c = k == 0 ? 1.0f : -1.0f;
                s = 0;
            } else if (k <= quarter) {
                c = cosq[k];
                s = cosq[quarter - k];
            } else {
                c = -cosq[2 * quarter - k];
                s = cosq[k - quarter];
            }
            float wr = c, wi = sign * s;
            for (size_t i = j; i < n; i += len) {
                size_t p = i + half;
                float vr = re[p] * wr - im[p] * wi;
                float vi = re[p] * wi + im[p] * wr;
                re[p] = re[i] - vr;
                im[p] = im[i] - vi;
                re[i] += vr;
                im[i] += vi;
            }
        }
    }
    m_free(cosq);
    if (inverse) {
        float inv = 1.0f / (float)n;
        for (size_t i = 0; i < n; i++) {
            re[i] *= inv;
            im[i] *= inv;
        }
    }
}

// The pair of new float arrays a transform works in: copies of the real
// part and of the imaginary part (zeros without one).
static void transform_input(size_t n_args, const vx_obj_t *args, ulab_ndarray_t **re, ulab_ndarray_t **im) {
    ulab_ndarray_t *r = ulab_from_obj(args[0], ULAB_FLOAT);
    if (r->ndim != 1) {
        vx_raise_ValueError(VX_ERROR_TEXT("fft works on 1-dimensional arrays"));
    }
    if (!ulab_is_power_of_2(r->size)) {
        vx_raise_ValueError(VX_ERROR_TEXT("fft length must be a power of 2"));
    }
    *re = ulab_copy(r, ULAB_FLOAT);
    if (n_args > 1 && args[1] != vx_const_none) {
        ulab_ndarray_t *i = ulab_from_obj(args[1], ULAB_FLOAT);
        if (i->ndim != 1 || i->size != r->size) {
            vx_raise_ValueError(VX_ERROR_TEXT("real and imaginary parts must be of equal length"));
        }
        *im = ulab_copy(i, ULAB_FLOAT);
    } else {
        *im = ulab_new_1d(ULAB_FLOAT, r->size);
    }
}

static vx_obj_t transform(size_t n_args, const vx_obj_t *args, bool inverse) {
    ulab_ndarray_t *re, *im;
    transform_input(n_args, args, &re, &im);
    ulab_fft_inplace(reinterpret_cast<float *>(re->data), reinterpret_cast<float *>(im->data), re->size, inverse);
    vx_obj_t items[2] = {VX_OBJ_FROM_PTR(re), VX_OBJ_FROM_PTR(im)};
    return vx_obj_new_tuple(2, items);
}

static vx_obj_t fft_fft(size_t n_args, const vx_obj_t *args) {
    return transform(n_args, args, false);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(fft_fft_obj, 1, 2, fft_fft);

static vx_obj_t fft_ifft(size_t n_args, const vx_obj_t *args) {
    return transform(n_args, args, true);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(fft_ifft_obj, 1, 2, fft_ifft);

static const vx_rom_map_elem_t fft_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_ulab_dot_numpy_dot_fft)},
    {VX_ROM_QSTR(VX_QSTR_fft), VX_ROM_PTR(&fft_fft_obj)},
    {VX_ROM_QSTR(VX_QSTR_ifft), VX_ROM_PTR(&fft_ifft_obj)},
};
static VX_DEFINE_CONST_DICT(fft_globals, fft_globals_table);

const vx_obj_module_t ulab_numpy_fft_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&fft_globals)};
VX_REGISTER_MODULE(VX_QSTR_ulab_dot_numpy_dot_fft, ulab_numpy_fft_module);
