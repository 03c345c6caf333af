// audiofilters.Distortion: the curves per sample in single precision.
//
// 8-bit samples are distorted on the 16-bit scale (the curves and gains are
// made for it) and brought back to 8 bits after. Every curve's result is held
// within -32767..32767 before it becomes an integer.
#include "shared-module/audiofilters/Distortion.h"

#include <cmath>
#include <cstring>

#include "py/runtime.h"

// ln(10) / 20: decibels to a natural exponent.
#define DB_TO_EXP 0.115129254f

struct distortion_chunk_t {
    vx_float_t pre, post, mix;
    vx_float_t exponent;  // CLIP
    vx_float_t k;  // WAVESHAPE
    int32_t mask;  // LOFI
};

// (e^u - e^(-u (1 + g))) / (e^-u + e^u) with g = e^(-0.75 sqrt|u|): a
// tanh-like curve, asymmetric for negative u. Where both exponentials
// overflow the quotient is its limit.
static inline vx_float_t overdrive(vx_float_t u) {
    vx_float_t g = expf(-0.75f * sqrtf(fabsf(u)));
    vx_float_t eu = expf(u);
    vx_float_t r = (eu - expf(-u * (1 + g))) / (expf(-u) + eu);
    if (r != r) {
        r = u > 0 ? 1.0f : -expf(-u * g);
    }
    return r;
}

// A curve's float result as the integer sample it stands for.
static inline int32_t to_sample(vx_float_t y) {
    if (!(y > -32767.0f)) {
        return -32767;
    }
    if (y > 32767.0f) {
        return 32767;
    }
    return (int32_t)y;
}

template <audiofilters_distortion_mode MODE, bool SOFT_CLIP, bool BITS16>
static void distortion_samples(const int16_t *in, int16_t *out, uint32_t n, const distortion_chunk_t *k) {
    const vx_float_t dry = 1 - k->mix;
    for (uint32_t i = 0; i < n; i++) {
        const int32_t x = BITS16 ? in[i] : in[i] * 256;
        int32_t v = (int32_t)((vx_float_t)x * k->pre);
        vx_float_t y;
        if (MODE == DISTORTION_MODE_LOFI) {
            v &= k->mask;
            y = (vx_float_t)v * k->post;
        } else {
            vx_float_t u = (vx_float_t)v / 32768.0f;
            if (MODE == DISTORTION_MODE_CLIP) {
                vx_float_t p = powf(fabsf(u), k->exponent);
                u = v < 0 ? -p : p;
            } else if (MODE == DISTORTION_MODE_OVERDRIVE) {
                u = overdrive(u * 0.686306f);
            } else {
                u = (k->k + 1) * u / (k->k * fabsf(u) + 1);
            }
            u = u * k->post;
            if (SOFT_CLIP) {
                u = u <= 0 ? expf(u) - 1 : 1 - expf(-u);
            }
            y = u * 32767;
        }
        int32_t r = (int32_t)((vx_float_t)to_sample(y) * k->mix + (vx_float_t)x * dry);
        out[i] = (int16_t)(BITS16 ? r : r >> 8);
    }
}

typedef void (*distortion_samples_fun)(const int16_t *in, int16_t *out, uint32_t n, const distortion_chunk_t *k);

template <audiofilters_distortion_mode MODE>
static distortion_samples_fun pick_of(bool soft_clip, bool bits16) {
    if (soft_clip) {
        return bits16 ? distortion_samples<MODE, true, true> : distortion_samples<MODE, true, false>;
    }
    return bits16 ? distortion_samples<MODE, false, true> : distortion_samples<MODE, false, false>;
}

static distortion_samples_fun pick_samples(audiofilters_distortion_mode mode, bool soft_clip, bool bits16) {
    switch (mode) {
        case DISTORTION_MODE_CLIP:
            return pick_of<DISTORTION_MODE_CLIP>(soft_clip, bits16);
        case DISTORTION_MODE_LOFI:
            // Lo-fi has no soft clip: its samples are not on the -1..1 scale.
            return pick_of<DISTORTION_MODE_LOFI>(false, bits16);
        case DISTORTION_MODE_OVERDRIVE:
            return pick_of<DISTORTION_MODE_OVERDRIVE>(soft_clip, bits16);
        default:
            return pick_of<DISTORTION_MODE_WAVESHAPE>(soft_clip, bits16);
    }
}

// One chunk: the gains and the curve's constants; at a mix of (nearly) 0
// the input passes unchanged, without input there is silence.
static void distortion_process(audiodelays_effect_t *effect, const int16_t *in, int16_t *out, uint32_t n,
                               uint8_t channel) {
    audiofilters_distortion_obj_t *self = reinterpret_cast<audiofilters_distortion_obj_t *>(effect);
    vx_float_t drive = synthio_block_slot_get_limited(&self->drive, 0, 1);
    distortion_chunk_t k;
    k.pre = expf(synthio_block_slot_get_limited(&self->pre_gain, -60, 60) * DB_TO_EXP);
    k.post = expf(synthio_block_slot_get_limited(&self->post_gain, -80, 24) * DB_TO_EXP);
    k.mix = synthio_block_slot_get_limited(&self->mix, 0, 1);
    k.exponent = 1.0001f - drive;
    k.k = 2 * drive / (1.0001f - drive);
    k.mask = -(1 << (int)lroundf(drive * 14));
    if (in == nullptr) {
        memset(out, 0, n * 2);
        return;
    }
    if (k.mix <= 0.01f) {
        memcpy(out, in, n * 2);
        return;
    }
    pick_samples(self->mode, self->soft_clip, effect->base.bits_per_sample == 16)(in, out, n, &k);
}

static void distortion_clear(audiodelays_effect_t *effect) {}

static void distortion_forget(audiodelays_effect_t *effect) {}

static const audiodelays_effect_ops_t distortion_ops = {distortion_process, distortion_clear, distortion_forget};

void common_hal_audiofilters_distortion_construct(audiofilters_distortion_obj_t *self, vx_obj_t drive,
                                                  vx_obj_t pre_gain, vx_obj_t post_gain,
                                                  audiofilters_distortion_mode mode, bool soft_clip, vx_obj_t mix,
                                                  uint32_t buffer_size, uint8_t bits_per_sample,
                                                  bool samples_signed, uint8_t channel_count, uint32_t sample_rate) {
    audiodelays_effect_init(&self->effect, &distortion_ops, buffer_size, bits_per_sample, samples_signed,
        channel_count, sample_rate);
    synthio_block_assign_slot(drive, &self->drive, VX_QSTR_drive);
    synthio_block_assign_slot(pre_gain, &self->pre_gain, VX_QSTR_pre_gain);
    synthio_block_assign_slot(post_gain, &self->post_gain, VX_QSTR_post_gain);
    synthio_block_assign_slot(mix, &self->mix, VX_QSTR_mix);
    self->mode = mode;
    self->soft_clip = soft_clip;
}
