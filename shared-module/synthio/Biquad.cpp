// synthio.Biquad: the coefficients of every mode in single precision (sine and
// cosine from a polynomial, the square root of the gain from the inverse
// square root's bit trick) and the integer filtering.
#include "shared-module/synthio/Biquad.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "py/runtime.h"

bool synthio_biquad_uses_gain(synthio_filter_mode mode) {
    return mode == SYNTHIO_PEAKING_EQ || mode == SYNTHIO_LOW_SHELF || mode == SYNTHIO_HIGH_SHELF;
}

static bool same_bits(vx_float_t a, vx_float_t b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

// A normalised coefficient in Q15, rounded, held within 32 bits (NaN: 0).
static int32_t coefficient(vx_float_t c) {
    vx_float_t v = c * 32768;
    if (!(v == v)) {
        return 0;
    }
    if (v <= -2147483648.0f) {
        return INT32_MIN;
    }
    if (v >= 2147483648.0f) {
        return INT32_MAX;
    }
    return (int32_t)lroundf(v);
}

// sqrt(a) as a * 1/sqrt(a), the inverse square root from the bit trick and one
// Newton step.
static vx_float_t fast_sqrt(vx_float_t a) {
    uint32_t bits;
    memcpy(&bits, &a, sizeof bits);
    bits = 0x5F3759DF - (bits >> 1);
    vx_float_t y;
    memcpy(&y, &bits, sizeof y);
    vx_float_t half = 0.5f * a;
    y = y * (1.5f - half * y * y);
    return a * y;
}

// The coefficients for W0, Q and A after the formulas of the common biquad
// cookbook, normalised by a0.
static void biquad_coefficients(synthio_biquad_t *self, vx_float_t W0, vx_float_t Q, vx_float_t A) {
    // Sine and cosine of W0 from polynomials in x = 4 W0 / pi - 1, exact at
    // 0 and pi / 2.
    vx_float_t x = W0 * 1.2732395f - 1;
    vx_float_t x2 = x * x;
    vx_float_t x3 = x2 * x;
    vx_float_t x5 = x3 * x2;
    vx_float_t even = (0.7070859f - 0.21798592f * x2) + 0.0109f * (x2 * x2);
    vx_float_t odd = (-0.55535724f * x + 0.05707685f * x3) - 0.00171961f * x5;
    vx_float_t c = even + odd;
    vx_float_t s = even - odd;
    vx_float_t alpha = s / (2 * Q);
    vx_float_t b0, b1, b2, a0, a1, a2;
    switch (self->mode) {
        case SYNTHIO_LOW_PASS: {
            vx_float_t omc = 1 - c;
            b0 = b2 = omc * 0.5f;
            b1 = omc;
            a0 = 1 + alpha;
            a1 = -2 * c;
            a2 = 1 - alpha;
            break;
        }
        case SYNTHIO_HIGH_PASS: {
            vx_float_t opc = 1 + c;
            b0 = b2 = opc * 0.5f;
            b1 = -opc;
            a0 = 1 + alpha;
            a1 = -2 * c;
            a2 = 1 - alpha;
            break;
        }
        case SYNTHIO_BAND_PASS:
            b0 = alpha;
            b1 = 0;
            b2 = -alpha;
            a0 = 1 + alpha;
            a1 = -2 * c;
            a2 = 1 - alpha;
            break;
        case SYNTHIO_NOTCH:
            b0 = 1;
            b1 = -2 * c;
            b2 = 1;
            a0 = 1 + alpha;
            a1 = -2 * c;
            a2 = 1 - alpha;
            break;
        case SYNTHIO_PEAKING_EQ: {
            vx_float_t aA = alpha * A;
            vx_float_t adA = alpha / A;
            b0 = 1 + aA;
            b1 = -2 * c;
            b2 = 1 - aA;
            a0 = 1 + adA;
            a1 = -2 * c;
            a2 = 1 - adA;
            break;
        }
        default: {
            vx_float_t ap1 = A + 1;
            vx_float_t am1 = A - 1;
            vx_float_t sa = (2 * fast_sqrt(A)) * alpha;
            vx_float_t am1c = am1 * c;
            vx_float_t ap1c = ap1 * c;
            if (self->mode == SYNTHIO_LOW_SHELF) {
                b0 = A * ((ap1 - am1c) + sa);
                b1 = (2 * A) * (am1 - ap1c);
                b2 = A * ((ap1 - am1c) - sa);
                a0 = (ap1 + am1c) + sa;
                a1 = -2 * (am1 + ap1c);
                a2 = (ap1 + am1c) - sa;
            } else {
                b0 = A * ((ap1 + am1c) + sa);
                b1 = (-2 * A) * (am1 + ap1c);
                b2 = A * ((ap1 + am1c) - sa);
                a0 = (ap1 - am1c) + sa;
                a1 = 2 * (am1 - ap1c);
                a2 = (ap1 - am1c) - sa;
            }
            break;
        }
    }
    self->b0 = coefficient(b0 / a0);
    self->b1 = coefficient(b1 / a0);
    self->b2 = coefficient(b2 / a0);
    self->a1 = coefficient(a1 / a0);
    self->a2 = coefficient(a2 / a0);
}

// Q and A as the coefficients can use them.
static vx_float_t at_least_min(vx_float_t v) {
    return v >= SYNTHIO_BIQUAD_MIN_Q_A ? v : SYNTHIO_BIQUAD_MIN_Q_A;
}

static void biquad_inputs(synthio_biquad_t *self, vx_float_t *W0, vx_float_t *Q, vx_float_t *A) {
    *W0 = synthio_block_slot_get(&self->f0) * synthio_global_W_scale;
    *Q = at_least_min(synthio_block_slot_get(&self->Q));
    *A = synthio_biquad_uses_gain(self->mode) ? at_least_min(synthio_block_slot_get(&self->A)) : 1.0f;
}

void common_hal_synthio_biquad_construct(synthio_biquad_t *self, synthio_filter_mode mode, vx_obj_t f0, vx_obj_t Q,
                                         vx_obj_t A) {
    self->mode = mode;
    synthio_block_assign_slot(f0, &self->f0, VX_QSTR_frequency);
    synthio_block_assign_slot(Q, &self->Q, VX_QSTR_Q);
    synthio_block_assign_slot(A, &self->A, VX_QSTR_A);
    // Made at the first tick: reading the inputs now would advance their
    // blocks outside a rendered block. Until then (and for inputs that are
    // not numbers) the coefficients are zero, which is also what not-a-number
    // inputs give.
    self->cached_W0 = self->cached_Q = self->cached_A = NAN;
    self->a1 = self->a2 = self->b0 = self->b1 = self->b2 = 0;
}

void common_hal_synthio_biquad_tick(synthio_biquad_t *self) {
    vx_float_t W0, Q, A;
    biquad_inputs(self, &W0, &Q, &A);
    if (same_bits(W0, self->cached_W0) && same_bits(Q, self->cached_Q) && same_bits(A, self->cached_A)) {
        return;
    }
    self->cached_W0 = W0;
    self->cached_Q = Q;
    self->cached_A = A;
    biquad_coefficients(self, W0, Q, A);
}

void synthio_biquad_filter_samples(const synthio_biquad_t *f, biquad_filter_state *st, int32_t *buffer, size_t n) {
    // The state in registers for the whole run.
    biquad_filter_state s = *st;
    for (size_t i = 0; i < n; i++) {
        buffer[i] = synthio_biquad_filter_sample(f, &s, buffer[i]);
    }
    *st = s;
}
