// numpy.fft: the discrete Fourier transform of 2^k points by the radix-2
// Cooley-Tukey algorithm, in place on single-precision real and imaginary
// parts. There is no complex element type, so a transform takes the real
// part and optionally the imaginary part as two arrays, and gives back the
// pair: re, im = fft(x) and x, _ = ifft(re, im). ifft divides by n, as
// numpy's does.
//
// The twiddle factors come from a table of cos(2 pi k / n) for the first
// quarter turn, each computed directly (no recurrence, so no error builds
// up); sines and the second quarter follow by symmetry. Each stage runs
// block by block with the factors read from the table in order.
#include <cmath>
#include <cstring>

#include "extmod/ulab/ndarray.h"
#include "py/builtin.h"

bool ulab_is_power_of_2(size_t n) {
    return n != 0 && (n & (n - 1)) == 0;
}

// One butterfly on the values at index a and b with the factor (wr, wi).
VX_ALWAYS_INLINE static void butterfly(float *re, float *im, size_t a, size_t b, float wr, float wi) {
    float vr = re[b] * wr - im[b] * wi;
    float vi = re[b] * wi + im[b] * wr;
    float ur = re[a], ui = im[a];
    re[b] = ur - vr;
    im[b] = ui - vi;
    re[a] = ur + vr;
    im[a] = ui + vi;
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
    // The factors w^k = exp(sign 2 pi i k / n) for k < n / 2: cos over the
    // first quarter turn computed, the rest by the quarter's symmetries.
    size_t half_n = n / 2, quarter = n / 4;
    float *wr = m_new(float, n);
    float *wi = wr + half_n;
    const float turn = 6.28318530717958647692f / (float)n;
    for (size_t k = 0; k <= quarter && k < half_n; k++) {
        wr[k] = k == quarter && quarter != 0 ? 0.0f : cosf(turn * (float)k);
    }
    float sign = inverse ? 1.0f : -1.0f;
    for (size_t k = 0; k < half_n; k++) {
        wi[k] = n < 4 ? 0.0f : sign * (k <= quarter ? wr[quarter - k] : wr[k - quarter]);
    }
    for (size_t k = quarter + 1; k < half_n; k++) {
        wr[k] = -wr[half_n - k];
    }
    // The first two stages need no multiplications (factors 1 and +-i):
    // they run together on blocks of four.
    size_t first = 2;
    if (n >= 4) {
        for (size_t i = 0; i < n; i += 4) {
            float r0 = re[i] + re[i + 1], i0 = im[i] + im[i + 1];
            float r1 = re[i] - re[i + 1], i1 = im[i] - im[i + 1];
            float r2 = re[i + 2] + re[i + 3], i2 = im[i + 2] + im[i + 3];
            float r3 = re[i + 2] - re[i + 3], i3 = im[i + 2] - im[i + 3];
            // (r3, i3) times sign * i.
            float tr = -sign * i3, ti = sign * r3;
            re[i] = r0 + r2;
            im[i] = i0 + i2;
            re[i + 2] = r0 - r2;
            im[i + 2] = i0 - i2;
            re[i + 1] = r1 + tr;
            im[i + 1] = i1 + ti;
            re[i + 3] = r1 - tr;
            im[i + 3] = i1 - ti;
        }
        first = 8;
    }
    for (size_t len = first; len <= n; len <<= 1) {
        size_t half = len >> 1;
        size_t step = n / len;
        if (half <= step) {
            // Few factors, many blocks: each factor over every block.
            for (size_t j = 0; j < half; j++) {
                float cr = wr[j * step], ci = wi[j * step];
                for (size_t a = j; a < n; a += len) {
                    butterfly(re, im, a, a + half, cr, ci);
                }
            }
        } else {
            for (size_t i = 0; i < n; i += len) {
                for (size_t j = 0, k = 0; j < half; j++, k += step) {
                    butterfly(re, im, i + j, i + j + half, wr[k], wi[k]);
                }
            }
        }
    }
    m_free(wr);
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

// fft or ifft of (re[, im]): the pair of transformed parts as a tuple.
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
