// audiodelays.Flanger: the sweep's range in 16.16 frames, the triangle, the
// interpolated read and the feedback.
#include "shared-module/audiodelays/Flanger.h"

#include <cstring>

#include "py/runtime.h"

// The triangle of a 32-bit phase: 0 up to 65535 and back.
static inline uint32_t triangle(uint32_t phase) {
    // The shift leaves 17 bits. In the second half of the cycle the XOR gives 131071 - t, which
    // runs back down: phase 0x40000000 gives 32768 and 0xC0000000 gives 32767.
    uint32_t t = phase >> 15;
    return phase < 0x80000000u ? t : t ^ 0x1FFFF;
}

vx_float_t common_hal_audiodelays_flanger_get_lfo_value(audiodelays_flanger_obj_t *self) {
    return (vx_float_t)triangle(self->lfo_phase[0]) / 65535.0f;
}

// A delay in 16.16 frames, at least one frame and at most the line allows.
static uint32_t delay_frames(const audiodelays_flanger_obj_t *self, vx_float_t ms) {
    uint32_t f = self->delay_buffer_frames;
    vx_float_t cap = f >= 2 && f <= 65536 ? (vx_float_t)(f - 2) : 65535.0f;
    vx_float_t frames = (vx_float_t)self->effect.base.sample_rate * ms / 1000.0f;
    // Written so that NaN also becomes one frame.
    if (!(frames >= 1)) {
        frames = 1;
    } else if (frames > cap) {
        frames = cap;
    }
    return audiodelays_float_to_uint(frames * 65536.0f, UINT32_MAX);
}

// The values that hold for a whole chunk, converted once so that the sample loop needs no floating
// point.
struct flanger_chunk_t {
    uint32_t dmin, range;  // 16.16 frames
    int32_t feedback;  // Q15
    int32_t mix;  // Q15
};

template <bool INVERT>
static void flanger_samples(audiodelays_flanger_obj_t *self, const int16_t *in, int16_t *out, uint32_t n,
                            uint8_t channel, const flanger_chunk_t *k) {
    const uint8_t channels = self->effect.base.channel_count;
    const uint32_t F = self->delay_buffer_frames;
    const uint32_t inc = self->lfo_phase_inc;
    uint8_t c = channel;
    for (uint32_t i = 0; i < n; i++) {
        const int32_t x = in[i];
        // The addition wraps at 32 bits, which is exactly one cycle. Each channel advances its own
        // phase, only on its own samples.
        uint32_t phase = self->lfo_phase[c] += inc;
        // The product needs 64 bits. With dmin at 1 frame, a range of 4 frames and the triangle at
        // 32768, the delay is 65536 + 131072 = 196608, or 3 frames with no fraction.
        uint32_t delay = k->dmin + (uint32_t)(((uint64_t)k->range * triangle(phase)) >> 16);
        uint32_t D = delay >> 16;
        int32_t f = (int32_t)(delay & 0xFFFF);
        int16_t *line = self->delay_buffer + c * F;
        uint32_t w = self->delay_buffer_pos[c];
        // D is at least 1 and below F, so the read never lands on the slot about to be written and
        // a single wrap is enough.
        uint32_t r = w >= D ? w - D : w + F - D;
        uint32_t r1 = r == 0 ? F - 1 : r - 1;
        int32_t a = line[r];
        // Moves from the sample D frames back towards the next older one by the fraction f. Both
        // factors can reach 65535, too much for a 32-bit product.
        int32_t wet = a + (int32_t)(((int64_t)f * (line[r1] - a)) >> 16);
        // The line is fed at any mix, so the wet signal is already there when the mix is turned
        // up.
        line[w] = synthio_sat16(x + synthio_sat16(k->feedback * wet, 15), 0);
        self->delay_buffer_pos[c] = w + 1 == F ? 0 : w + 1;
        // 328 is about 0.01 in Q15. At or below it the input passes through unchanged.
        if (k->mix > 328) {
            int32_t m = synthio_sat16(k->mix * wet, 15);
            out[i] = synthio_mix_down_sample(INVERT ? x - m : x + m, AUDIODELAYS_KNEE_2);
        } else {
            out[i] = (int16_t)x;
        }
        if (channels == 2) {
            c ^= 1;
        }
    }
}

// One chunk: the five parameters are read (with or without input, so that
// their blocks keep time), then the samples; without input, silence.
static void flanger_process(audiodelays_effect_t *effect, const int16_t *in, int16_t *out, uint32_t n,
                            uint8_t channel) {
    audiodelays_flanger_obj_t *self = reinterpret_cast<audiodelays_flanger_obj_t *>(effect);
    vx_float_t max_ms = (vx_float_t)self->max_delay_ms;
    vx_float_t min_delay = synthio_block_slot_get_limited(&self->min_delay_ms, self->sample_ms, max_ms);
    vx_float_t rate = synthio_block_slot_get_limited(&self->rate, 0, 20);
    vx_float_t depth = synthio_block_slot_get_limited(&self->depth, 0, 1);
    vx_float_t feedback = synthio_block_slot_get_limited(&self->feedback, -0.95f, 0.95f);
    vx_float_t mix = synthio_block_slot_get_limited(&self->mix, 0, 1);
    flanger_chunk_t k;
    k.dmin = delay_frames(self, min_delay);
    // With a minimum of 2 ms, a maximum of 10 ms and a depth of 0.5, the sweep ends at 6 ms. A
    // depth of 0 leaves the delay fixed at the minimum.
    uint32_t dmax = delay_frames(self, min_delay + (max_ms - min_delay) * depth);
    k.range = dmax > k.dmin ? dmax - k.dmin : 0;
    vx_float_t step = rate / (vx_float_t)effect->base.sample_rate;
    if (step > 0.5f) {
        step = 0.5f;
    }
    // The step is in cycles per sample and a full cycle is 2^32, so 1 Hz at 44100 Hz adds about
    // 97391 per sample.
    self->lfo_phase_inc = audiodelays_float_to_uint(step * 4294967296.0f, UINT32_MAX);
    // The limit of 0.95 becomes 31128, below one in Q15, so that the repeats lose level on each
    // pass.
    k.feedback = (int32_t)(feedback * 32767);
    k.mix = (int32_t)(mix * 32767);
    // Neither the line nor the phases move without input, so the sweep resumes where it stopped.
    if (in == nullptr) {
        memset(out, 0, n * 2);
        return;
    }
    if (self->invert) {
        flanger_samples<true>(self, in, out, n, channel, &k);
    } else {
        flanger_samples<false>(self, in, out, n, channel, &k);
    }
}

static void flanger_clear(audiodelays_effect_t *effect) {
    audiodelays_flanger_obj_t *self = reinterpret_cast<audiodelays_flanger_obj_t *>(effect);
    // Only the stored sound goes. The write positions and the oscillator phases carry on.
    memset(self->delay_buffer, 0, self->delay_buffer_frames * effect->base.channel_count * 2);
}

static void flanger_forget(audiodelays_effect_t *effect) {
    reinterpret_cast<audiodelays_flanger_obj_t *>(effect)->delay_buffer = nullptr;
}

static const audiodelays_effect_ops_t flanger_ops = {flanger_process, flanger_clear, flanger_forget};

void common_hal_audiodelays_flanger_construct(audiodelays_flanger_obj_t *self, uint32_t max_delay_ms,
                                              vx_obj_t min_delay_ms, vx_obj_t rate, vx_obj_t depth,
                                              vx_obj_t feedback, vx_obj_t mix, bool invert, uint32_t buffer_size,
                                              uint8_t bits_per_sample, bool samples_signed, uint8_t channel_count,
                                              uint32_t sample_rate) {
    audiodelays_effect_t *effect = &self->effect;
    self->delay_buffer = nullptr;
    audiodelays_effect_init(effect, &flanger_ops, buffer_size, bits_per_sample, samples_signed, channel_count,
        sample_rate);
    self->max_delay_ms = max_delay_ms;
    self->sample_ms = 1000.0f / (vx_float_t)sample_rate;
    self->invert = invert;
    synthio_block_assign_slot(min_delay_ms, &self->min_delay_ms, VX_QSTR_min_delay_ms);
    synthio_block_assign_slot(rate, &self->rate, VX_QSTR_rate);
    synthio_block_assign_slot(depth, &self->depth, VX_QSTR_depth);
    synthio_block_assign_slot(feedback, &self->feedback, VX_QSTR_feedback);
    synthio_block_assign_slot(mix, &self->mix, VX_QSTR_mix);
    // The two extra frames leave room for the interpolated read: if the longest delay is 480
    // frames, the line has 482 and the older of the two samples lies at most 481 back.
    self->delay_buffer_frames = audiodelays_ms_to_frames(sample_rate, (vx_float_t)max_delay_ms) + 2;
    self->delay_buffer = static_cast<int16_t *>(
        audiodelays_effect_alloc(effect, (size_t)self->delay_buffer_frames * channel_count * 2));
    self->delay_buffer_pos[0] = self->delay_buffer_pos[1] = 0;
    // Equal phases keep the two channels' sweeps together, starting from the least delay.
    self->lfo_phase[0] = self->lfo_phase[1] = 0;
    self->lfo_phase_inc = 0;
}
