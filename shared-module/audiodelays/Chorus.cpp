// audiodelays.Chorus: the ring, the delay in use, and the voices summed
// through a knee for their number.
#include "shared-module/audiodelays/Chorus.h"

#include <cmath>
#include <cstring>

#include "py/runtime.h"

// The delay in use (at least a sample, at most the ring): its bytes for all
// channels, never below one frame.
static void recalculate_delay(audiodelays_chorus_obj_t *self, vx_float_t delay) {
    // The negated test also catches NaN, which is then treated as a delay of one sample.
    if (!(delay >= self->sample_ms)) {
        delay = self->sample_ms;
    }
    uint32_t channels = self->effect.base.channel_count;
    uint32_t frames = audiodelays_ms_to_frames(self->effect.base.sample_rate, delay);
    uint32_t max_frames = self->ring_len / channels;
    if (frames > max_frames) {
        frames = max_frames;
    }
    if (frames == 0) {
        frames = 1;
    }
    self->chorus_buffer_len = channels * frames * 2;
    // Keeps the delay asked for even where the ring cut frames short, so that chorus_process
    // compares it with the same request and does not recalculate on each chunk for a delay beyond
    // the ring.
    self->current_delay_ms = delay;
}

// Each channel's signal: its voices read from the ring, the first at the
// sample just written and each further one step frames further back.
template <bool STEREO>
static void chorus_samples(audiodelays_chorus_obj_t *self, const int16_t *in, int16_t *out, uint32_t n,
                           uint8_t channel, uint32_t voices, vx_float_t mix) {
    const uint32_t ring = self->ring_len;
    const uint32_t channels = STEREO ? 2 : 1;
    const uint32_t frames = self->chorus_buffer_len / 2 / channels;
    // The quotient is at least 1 because chorus_process holds voices to the frame count. Taking
    // one frame off keeps the oldest voice inside the delay: 2400 stereo frames and 3 voices give
    // (1200 - 1) * 2 = 2398 samples per step, which puts the last voice 2398 frames back.
    const uint32_t step = voices > 1 ? (frames / (voices - 1) - 1) * channels : 0;
    // The factor falls as voices are added: 7151 for two, 3818 for three.
    const int32_t scale = voices > 1 ? (int32_t)(0x0FFFFFFF / (voices * 32768 - 28000)) : 0;
    int16_t *buf = self->chorus_buffer;
    uint32_t pos = self->chorus_buffer_pos;
    (void)channel;
    for (uint32_t i = 0; i < n; i++) {
        const int32_t x = in[i];
        // Stored before the reads, so that a step of 0 finds the current sample and not the oldest
        // one.
        buf[pos] = (int16_t)x;
        int32_t chorus = x;
        if (voices > 1) {
            int32_t sum = x;
            uint32_t r = pos;
            for (uint32_t v = 1; v < voices; v++) {
                // A step is shorter than the ring, so one wrap is enough, and it is a whole number
                // of frames, so r stays on the channel of pos.
                r = r >= step ? r - step : r + ring - step;
                sum += buf[r];
            }
            chorus = synthio_mix_down_sample(sum, scale);
        }
        if (++pos >= ring) {
            pos = 0;
        }
        out[i] = synthio_mix_down_sample(x + (int32_t)((vx_float_t)chorus * mix), 2);
    }
    self->chorus_buffer_pos = pos;
}

// One chunk. Without input: silence, and the ring is left alone.
static void chorus_process(audiodelays_effect_t *effect, const int16_t *in, int16_t *out, uint32_t n,
                           uint8_t channel) {
    audiodelays_chorus_obj_t *self = reinterpret_cast<audiodelays_chorus_obj_t *>(effect);
    vx_float_t delay = synthio_block_slot_get(&self->delay_ms);
    // A change of less than one sample is ignored. A NaN fails this test too and leaves the last
    // delay in use.
    if (fabsf(self->current_delay_ms - delay) >= self->sample_ms) {
        recalculate_delay(self, delay);
    }
    vx_float_t v = synthio_block_slot_get(&self->voices);
    uint32_t frames = self->chorus_buffer_len / 2 / effect->base.channel_count;
    uint32_t most = frames < AUDIODELAYS_CHORUS_MAX_VOICES ? frames : AUDIODELAYS_CHORUS_MAX_VOICES;
    // NaN and values up to 1 give a single voice, for which the ring is written but not read back.
    uint32_t voices = v > 1 ? audiodelays_float_to_uint(v, most) : 1;
    if (voices < 1) {
        voices = 1;
    }
    vx_float_t mix = synthio_block_slot_get_limited(&self->mix, 0, 1);
    // Tested only after the three slots are read, so that their blocks advance through silence as
    // well.
    if (in == nullptr) {
        memset(out, 0, n * 2);
        return;
    }
    if (effect->base.channel_count == 2) {
        chorus_samples<true>(self, in, out, n, channel, voices, mix);
    } else {
        chorus_samples<false>(self, in, out, n, channel, voices, mix);
    }
}

static void chorus_clear(audiodelays_effect_t *effect) {
    audiodelays_chorus_obj_t *self = reinterpret_cast<audiodelays_chorus_obj_t *>(effect);
    // Clears the whole ring and not just the delay in use, since a longer delay set later would
    // reach the rest. The write position stays where it is.
    memset(self->chorus_buffer, 0, self->ring_len * 2);
}

static void chorus_forget(audiodelays_effect_t *effect) {
    reinterpret_cast<audiodelays_chorus_obj_t *>(effect)->chorus_buffer = nullptr;
}

static const audiodelays_effect_ops_t chorus_ops = {chorus_process, chorus_clear, chorus_forget};

void common_hal_audiodelays_chorus_construct(audiodelays_chorus_obj_t *self, uint32_t max_delay_ms,
                                             vx_obj_t delay_ms, vx_obj_t voices, vx_obj_t mix, uint32_t buffer_size,
                                             uint8_t bits_per_sample, bool samples_signed, uint8_t channel_count,
                                             uint32_t sample_rate) {
    audiodelays_effect_t *effect = &self->effect;
    self->chorus_buffer = nullptr;
    audiodelays_effect_init(effect, &chorus_ops, buffer_size, bits_per_sample, samples_signed, channel_count,
        sample_rate);
    self->max_delay_ms = max_delay_ms;
    self->sample_ms = 1000.0f / (vx_float_t)sample_rate;
    synthio_block_assign_slot(delay_ms, &self->delay_ms, VX_QSTR_delay_ms);
    synthio_block_assign_slot(voices, &self->voices, VX_QSTR_voices);
    synthio_block_assign_slot(mix, &self->mix, VX_QSTR_mix);
    // The ring holds whole frames, so that each slot keeps its channel.
    vx_float_t bytes = (vx_float_t)sample_rate / 1000.0f * (vx_float_t)max_delay_ms * (vx_float_t)channel_count * 2;
    self->max_chorus_buffer_len = audiodelays_float_to_uint(bytes, UINT32_MAX);
    // At 11025 Hz, 30 ms of stereo comes to about 1323 bytes or 661 samples, and the ring keeps
    // 660. With an odd length, left and right would swap slots at each wrap.
    self->ring_len = self->max_chorus_buffer_len / 2 / channel_count * channel_count;
    self->chorus_buffer = static_cast<int16_t *>(audiodelays_effect_alloc(effect, self->ring_len * 2));
    self->chorus_buffer_pos = 0;
    recalculate_delay(self, synthio_block_slot_get(&self->delay_ms));
}

void common_hal_audiodelays_chorus_set_delay_ms(audiodelays_chorus_obj_t *self, vx_obj_t delay_ms) {
    synthio_block_assign_slot(delay_ms, &self->delay_ms, VX_QSTR_delay_ms);
    // Applies the change at once, even one below the threshold in chorus_process. The ring's
    // contents stay, and only the distances between the voices change.
    recalculate_delay(self, synthio_block_slot_get(&self->delay_ms));
}
