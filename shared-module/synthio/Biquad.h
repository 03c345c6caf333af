// synthio.Biquad: a second-order filter whose frequency, Q and gain are block
// inputs, with Q15 coefficients recomputed only when an input changed, and
// the integer filtering used per note and by the audio effects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "shared-module/synthio/block.h"

enum synthio_filter_mode : uint8_t {
    SYNTHIO_LOW_PASS = 0,
    SYNTHIO_HIGH_PASS = 1,
    SYNTHIO_BAND_PASS = 2,
    SYNTHIO_NOTCH = 3,
    SYNTHIO_PEAKING_EQ = 4,
    SYNTHIO_LOW_SHELF = 5,
    SYNTHIO_HIGH_SHELF = 6,
};
#define SYNTHIO_FILTER_MODE_COUNT 7

struct biquad_filter_state {
    int32_t x[2];  // the last two inputs
    int32_t y[2];  // the last two outputs
};

struct synthio_biquad_t {
    vx_obj_base_t base;
    synthio_filter_mode mode;
    synthio_block_slot_t f0;
    synthio_block_slot_t Q;
    synthio_block_slot_t A;
    vx_float_t cached_W0;  // the inputs the coefficients were made from
    vx_float_t cached_Q;
    vx_float_t cached_A;
    int32_t a1, a2, b0, b1, b2;  // Q15
};

extern const vx_obj_type_t synthio_biquad_type;

// Q and A (the gain of the peaking and shelf modes) below this are read as
// this: at zero or below the coefficients have no value.
#define SYNTHIO_BIQUAD_MIN_Q_A (0.001f)

// A biquad with its slots assigned; the coefficients follow at the first tick.
void common_hal_synthio_biquad_construct(synthio_biquad_t *self, synthio_filter_mode mode, vx_obj_t f0, vx_obj_t Q,
                                         vx_obj_t A);
bool synthio_biquad_uses_gain(synthio_filter_mode mode);
// Reads the inputs (W0 = f0 * 2 pi / sample rate) and recomputes the
// coefficients when any differs bit for bit from the last ones used.
void common_hal_synthio_biquad_tick(synthio_biquad_t *self);

inline void synthio_biquad_filter_reset(biquad_filter_state *st) {
    st->x[0] = st->x[1] = st->y[0] = st->y[1] = 0;
}

// y = (b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 + 0x4000) / 32768, rounded toward
// zero and limited to 16 bits; the sum is taken in 64 bits.
static inline int32_t synthio_biquad_filter_sample(const synthio_biquad_t *f, biquad_filter_state *st, int32_t x) {
    int64_t sum = (int64_t)f->b0 * x + (int64_t)f->b1 * st->x[0] + (int64_t)f->b2 * st->x[1] -
                  (int64_t)f->a1 * st->y[0] - (int64_t)f->a2 * st->y[1] + 0x4000;
    int64_t q = sum / 32768;
    int32_t y = (int32_t)(q < -32768 ? -32768 : (q > 32767 ? 32767 : q));
    st->x[1] = st->x[0];
    st->x[0] = x;
    st->y[1] = st->y[0];
    st->y[0] = y;
    return y;
}

// The n 32-bit samples of buffer filtered in place.
void synthio_biquad_filter_samples(const synthio_biquad_t *f, biquad_filter_state *st, int32_t *buffer, size_t n);
