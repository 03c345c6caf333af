// audiofilters.Filter: each chunk taken apart by channel, run through every
// stage in place, and mixed back.
#include "shared-module/audiofilters/Filter.h"

#include <cstring>

#include "py/runtime.h"

// One chunk (at most 256 frames). The chain's coefficients follow their
// inputs in every chunk; with no stages or a mix of (nearly) 0 the input
// passes unchanged.
static void filter_process(audiodelays_effect_t *effect, const int16_t *in, int16_t *out, uint32_t n,
                           uint8_t channel) {
    audiofilters_filter_obj_t *self = reinterpret_cast<audiofilters_filter_obj_t *>(effect);
    vx_float_t mix = synthio_block_slot_get_limited(&self->mix, 0, 1);
    // Ticked ahead of the early returns, so the coefficients keep following their inputs through
    // silence and at a dry mix.
    audiofilters_tick_filter_chain(&self->filter);
    if (in == nullptr) {
        memset(out, 0, n * 2);
        return;
    }
    if (mix <= 0.01f || self->filter.objs_len == 0) {
        memcpy(out, in, n * 2);
        return;
    }
    const uint8_t channels = effect->base.channel_count;
    // Lanes: sample i of the chunk is channel (channel + i) % channels.
    uint32_t lane_len[2] = {0, 0};
    // A stereo chunk may begin on either channel. With channel = 1, in[0] goes to index 256, in[1]
    // to index 0 and in[2] to index 257.
    uint8_t c = channel;
    for (uint32_t i = 0; i < n; i++) {
        self->filter_buffer[c * AUDIODELAYS_CHUNK_FRAMES + lane_len[c]++] = in[i];
        if (channels == 2) {
            c ^= 1;
        }
    }
    // Each stage rewrites the lanes in place, so the next one filters its output; the tuple's
    // order is the order of filtering. States sit at j * channels + ch: in stereo, stage 1 of
    // channel 1 uses state 3.
    for (size_t j = 0; j < self->filter.objs_len; j++) {
        const synthio_biquad_t *stage = audiofilters_chain_stage(&self->filter, j);
        for (uint8_t ch = 0; ch < channels; ch++) {
            synthio_biquad_filter_samples(stage, &self->filter.states[j * channels + ch],
                self->filter_buffer + ch * AUDIODELAYS_CHUNK_FRAMES, lane_len[ch]);
        }
    }
    const vx_float_t dry_gain = 1 - mix;
    const bool bits16 = effect->base.bits_per_sample == 16;
    // The lanes are read back in the same alternation they were filled in, so each wet sample
    // meets the in[i] it came from.
    uint32_t taken[2] = {0, 0};
    c = channel;
    for (uint32_t i = 0; i < n; i++) {
        vx_float_t wet = (vx_float_t)self->filter_buffer[c * AUDIODELAYS_CHUNK_FRAMES + taken[c]++] * mix;
        int32_t v = (int32_t)(wet + (vx_float_t)in[i] * dry_gain);
        // A filter can lift the wet signal above full scale, so the 16-bit sum goes through the
        // knee. The 8-bit sum is passed on as it is, because the framework holds 8-bit results
        // within their range.
        out[i] = bits16 ? synthio_mix_down_sample(v, AUDIODELAYS_KNEE_2) : (int16_t)v;
        if (channels == 2) {
            c ^= 1;
        }
    }
}

// Only the biquad states carry sound from one chunk to the next; filter_buffer is filled before it
// is read, so it needs no zeroing.
static void filter_clear(audiodelays_effect_t *effect) {
    audiofilters_filter_obj_t *self = reinterpret_cast<audiofilters_filter_obj_t *>(effect);
    audiofilters_reset_filter_chain(&self->filter, effect->base.channel_count);
}

// Emptying the chain along with the buffer matters: with objs_len at 0, filter_process copies the
// input and never reaches the null filter_buffer.
static void filter_forget(audiodelays_effect_t *effect) {
    audiofilters_filter_obj_t *self = reinterpret_cast<audiofilters_filter_obj_t *>(effect);
    audiofilters_clear_filter_chain(&self->filter);
    self->filter_buffer = nullptr;
}

static const audiodelays_effect_ops_t filter_ops = {filter_process, filter_clear, filter_forget};

void common_hal_audiofilters_filter_construct(audiofilters_filter_obj_t *self, vx_obj_t filter, vx_obj_t mix,
                                              uint32_t buffer_size, uint8_t bits_per_sample, bool samples_signed,
                                              uint8_t channel_count, uint32_t sample_rate) {
    audiodelays_effect_t *effect = &self->effect;
    // Pointers and chain are emptied before any call that can raise, so a construction cut short
    // leaves no stray values in them.
    self->filter_buffer = nullptr;
    audiofilters_clear_filter_chain(&self->filter);
    audiodelays_effect_init(effect, &filter_ops, buffer_size, bits_per_sample, samples_signed, channel_count,
        sample_rate);
    synthio_block_assign_slot(mix, &self->mix, VX_QSTR_mix);
    audiofilters_assign_filter_chain(&self->filter, filter, channel_count);
    // One lane of the largest chunk per channel: stereo takes 512 values, 2048 bytes.
    self->filter_buffer = static_cast<int32_t *>(
        audiodelays_effect_alloc(effect, (size_t)AUDIODELAYS_CHUNK_FRAMES * channel_count * sizeof(int32_t)));
}
