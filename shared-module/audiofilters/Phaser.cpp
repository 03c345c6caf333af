// audiofilters.Phaser: the all-pass coefficient of a frequency, and the
// stages per sample.
#include "shared-module/audiofilters/Phaser.h"

#include <cstring>

#include "py/runtime.h"

// Sends each sample, plus feedback from its channel's previous result, through the all-pass stages
// in turn and adds the outcome to the dry signal. phaser_process turns the live parameters into
// Q15 integers once per chunk and passes them here; the stage states and last outputs stay in the
// object between chunks. Both memories are sized by the channel count, so audiodelays_effect_init
// has to run before they are allocated.
static void phaser_samples(audiofilters_phaser_obj_t *self, const int16_t *in, int16_t *out, uint32_t n,
                           uint8_t channel, int32_t a, int32_t fb, int32_t mq) {
    const uint8_t channels = self->effect.base.channel_count;
    const uint32_t stages = self->stages;
    uint8_t c = channel;
    for (uint32_t i = 0; i < n; i++) {
        const int32_t x = in[i];
        // Each channel's states lie together: with 4 stages, channel 1 starts at state 4.
        int16_t *state = self->allpass_buffer + c * stages;
        int32_t w = synthio_sat16(x + synthio_sat16(fb * self->word_buffer[c], 15), 0);
        for (uint32_t k = 0; k < stages; k++) {
            // A first-order all-pass with a single state: y = state - a * w, then state = w + a *
            // y. The state must be updated after y and before w is replaced. With a = 16384 (one
            // half), w = 1000 and state 0, y is -500 and the new state 750.
            int32_t y = synthio_sat16(synthio_sat16(w * -a, 15) + state[k], 0);
            state[k] = synthio_sat16(w + synthio_sat16(a * y, 15), 0);
            w = y;
        }
        self->word_buffer[c] = (int16_t)w;
        // The dry signal stays at full level whatever the mix, so the sum can reach twice full
        // scale and has to be brought back to 16 bits.
        out[i] = synthio_mix_down_sample(x + synthio_sat16(mq * w, 15), 2);
        if (channels == 2) {
            c ^= 1;
        }
    }
}

// One chunk; at a mix below 329/32767 the input passes unchanged, without
// input there is silence (the parameters are read either way).
static void phaser_process(audiodelays_effect_t *effect, const int16_t *in, int16_t *out, uint32_t n,
                           uint8_t channel) {
    audiofilters_phaser_obj_t *self = reinterpret_cast<audiofilters_phaser_obj_t *>(effect);
    vx_float_t f = synthio_block_slot_get_limited(&self->frequency, 0, self->nyquist);
    // Held below 1, so what goes round the feedback loop loses level on each pass instead of
    // building up.
    vx_float_t feedback = synthio_block_slot_get_limited(&self->feedback, 0.1f, 0.9f);
    int32_t mq = (int32_t)(synthio_block_slot_get_limited(&self->mix, 0, 1) * 32767);
    if (in == nullptr) {
        memset(out, 0, n * 2);
        return;
    }
    if (mq < 329) {
        memcpy(out, in, n * 2);
        return;
    }
    vx_float_t r = f / self->nyquist;
    // With f held within 0..nyquist, r stays within 0..1 and a falls from 32767 at 0 Hz to 0 at
    // nyquist. At a rate of 48000, f = 12000 gives r = 0.5 and a = 10922.
    int32_t a = (int16_t)(int32_t)((1 - r) / (1 + r) * 32767);
    int32_t fb = (int16_t)(int32_t)(feedback * 32767);
    phaser_samples(self, in, out, n, channel, a, fb, mq);
}

static void phaser_clear(audiodelays_effect_t *effect) {
    audiofilters_phaser_obj_t *self = reinterpret_cast<audiofilters_phaser_obj_t *>(effect);
    // Sized by the current stage count, which set_stages keeps in step with the allocation; 2 is
    // the bytes per state.
    memset(self->allpass_buffer, 0, (size_t)self->stages * effect->base.channel_count * 2);
    memset(self->word_buffer, 0, (size_t)effect->base.channel_count * 2);
}

static void phaser_forget(audiodelays_effect_t *effect) {
    audiofilters_phaser_obj_t *self = reinterpret_cast<audiofilters_phaser_obj_t *>(effect);
    self->allpass_buffer = nullptr;
    self->word_buffer = nullptr;
}

static const audiodelays_effect_ops_t phaser_ops = {phaser_process, phaser_clear, phaser_forget};

void common_hal_audiofilters_phaser_set_stages(audiofilters_phaser_obj_t *self, uint8_t stages) {
    if (stages == 0) {
        stages = 1;
    }
    // The memory comes zeroed, so no clear is needed. stages changes only after the new buffer is
    // in place, so a count never goes with a buffer too small for it. word_buffer is left alone,
    // so the last output still feeds back.
    self->allpass_buffer = static_cast<int16_t *>(
        audiodelays_effect_alloc(&self->effect, (size_t)stages * self->effect.base.channel_count * 2));
    self->stages = stages;
}

void common_hal_audiofilters_phaser_construct(audiofilters_phaser_obj_t *self, vx_obj_t frequency,
                                              vx_obj_t feedback, vx_obj_t mix, uint8_t stages, uint32_t buffer_size,
                                              uint8_t bits_per_sample, bool samples_signed, uint8_t channel_count,
                                              uint32_t sample_rate) {
    audiodelays_effect_t *effect = &self->effect;
    // Null until allocated, since a failed allocation deinitialises the effect halfway through
    // construction.
    self->allpass_buffer = self->word_buffer = nullptr;
    audiodelays_effect_init(effect, &phaser_ops, buffer_size, bits_per_sample, samples_signed, channel_count,
        sample_rate);
    synthio_block_assign_slot(frequency, &self->frequency, VX_QSTR_frequency);
    synthio_block_assign_slot(feedback, &self->feedback, VX_QSTR_feedback);
    synthio_block_assign_slot(mix, &self->mix, VX_QSTR_mix);
    // Both the upper limit of frequency and the divisor that makes it relative in phaser_process.
    self->nyquist = (vx_float_t)sample_rate * 0.5f;
    self->word_buffer = static_cast<int16_t *>(audiodelays_effect_alloc(effect, (size_t)channel_count * 2));
    common_hal_audiofilters_phaser_set_stages(self, stages);
}
