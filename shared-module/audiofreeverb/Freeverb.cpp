// audiofreeverb.Freeverb: the delay lines and the reverberator per sample.
// Products that can pass 32 bits are taken in 64, and every store is
// saturated to 16 bits.
#include "shared-module/audiofreeverb/Freeverb.h"

#include <cstring>

#include "py/runtime.h"

// Reverberates each channel through parallel comb filters, whose sum then passes all-pass stages
// in series, and mixes the result with the dry signal. freeverb_process reads the parameters and
// ticks the filters once per chunk, then hands the channels one at a time to reverb_lane, which
// keeps line positions and comb states in the object between chunks. The delay lines are cut from
// one block at construction, so the sizes stored there, the line pointers and the length zeroed by
// freeverb_clear have to agree.
static const int16_t comb_sizes[AUDIOFREEVERB_COMBS] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
static const int16_t allpass_sizes[AUDIOFREEVERB_ALLPASSES] = {556, 441, 341, 225};

// Gains in Q15, where 32768 stands for 1, fixed for the chunk so that both channels get the same
// values.
struct freeverb_chunk_t {
    int32_t damp1, damp2;
    int32_t feedback;
    int32_t dry, wet;
};

// The chain's stages one after another over a lane of n samples.
static void filter_lane(audiofilters_filter_chain_t *chain, uint8_t channels, uint8_t c, int32_t *lane, uint32_t n) {
    for (size_t j = 0; j < chain->objs_len; j++) {
        synthio_biquad_filter_samples(audiofilters_chain_stage(chain, j), &chain->states[j * channels + c], lane, n);
    }
}

// One channel's n samples (x in, the output out): each comb and each
// all-pass runs over the whole lane in turn, which gives the same result as
// running them sample by sample (their states are their own and the order
// of the samples is kept) with the state in registers.
static void reverb_lane(audiofreeverb_freeverb_obj_t *self, uint8_t c, const int32_t *x, int32_t *out, uint32_t n,
                        const freeverb_chunk_t *k) {
    const uint8_t channels = self->effect.base.channel_count;
    // The third and fourth work lanes; the first two are the caller's x and out. Working on a copy
    // keeps x intact for the dry part of the mix.
    int32_t *in = self->lanes + 2 * AUDIODELAYS_CHUNK_FRAMES;
    int32_t *sum = self->lanes + 3 * AUDIODELAYS_CHUNK_FRAMES;
    memcpy(in, x, n * sizeof in[0]);
    filter_lane(&self->pre_filter, channels, c, in, n);
    for (uint32_t i = 0; i < n; i++) {
        // Scales the input to about 1/15 (8738 / 131072), so 15000 becomes about 1000, leaving
        // room for the combs to resonate and be summed.
        in[i] = synthio_sat16(in[i] * 8738, 17);
        sum[i] = 0;
    }
    const int32_t damp1 = k->damp1, damp2 = k->damp2, feedback = k->feedback;
    for (int m = c * AUDIOFREEVERB_COMBS; m < (c + 1) * AUDIOFREEVERB_COMBS; m++) {
        int16_t *line = self->combbuffers[m];
        const int32_t size = self->combbuffersizes[m];
        int32_t j = self->combbufferindex[m];
        int32_t lp = self->combfitlers[m];
        for (uint32_t i = 0; i < n; i++) {
            // The slot about to be overwritten holds the oldest sample, written size samples ago,
            // so it must be read first.
            int32_t b = line[j];
            sum[i] += b;
            // A one-pole low-pass inside the loop, so high notes die sooner than low ones. The
            // weights add up to 32768, which keeps the sum of two 16-bit products within 32 bits.
            lp = synthio_sat16(lp * damp1 + b * damp2, 15);
            line[j] = synthio_sat16(synthio_sat16(lp * feedback, 15) + in[i], 0);
            if (++j >= size) {
                j = 0;
            }
        }
        // Position and low-pass state go back to the object so that the next chunk continues where
        // this one ends.
        self->combbufferindex[m] = (int16_t)j;
        self->combfitlers[m] = (int16_t)lp;
    }
    int32_t *o = sum;
    for (uint32_t i = 0; i < n; i++) {
        // Scales the comb sum by about 0.24. A sum of 100000 gives a product of 3145700000, too
        // big for 32 bits, hence the 64-bit one; the result is about 24000.
        o[i] = synthio_sat16_64((int64_t)sum[i] * 31457, 17);
    }
    for (int m = c * AUDIOFREEVERB_ALLPASSES; m < (c + 1) * AUDIOFREEVERB_ALLPASSES; m++) {
        int16_t *line = self->allpassbuffers[m];
        const int32_t size = self->allpassbuffersizes[m];
        int32_t j = self->allpassbufferindex[m];
        for (uint32_t i = 0; i < n; i++) {
            int32_t b = line[j];
            // The line must take o[i] before the next statement replaces it. With o[i] = 1000 and
            // b = 400 the line stores 1200 and the stage puts out -300, which the next all-pass
            // takes as its input.
            line[j] = synthio_sat16(o[i] + (b >> 1), 0);
            o[i] = synthio_sat16(b - o[i], 1);
            if (++j >= size) {
                j = 0;
            }
        }
        self->allpassbufferindex[m] = (int16_t)j;
    }
    // Runs on the reverberated signal alone; the dry part below comes from the unfiltered x.
    filter_lane(&self->post_filter, channels, c, o, n);
    const int32_t dry = k->dry, wet = k->wet;
    for (uint32_t i = 0; i < n; i++) {
        // The factor 30 makes up for the level given away before the combs. At full wet, an o[i]
        // beyond about 1092 saturates, and the product needs 64 bits.
        out[i] = synthio_mix_down_sample(
            synthio_sat16(x[i] * dry, 15) + synthio_sat16_64((int64_t)wet * o[i] * 30, 15), AUDIODELAYS_KNEE_2);
    }
}

// One chunk: the channels taken apart, each reverberated as a lane, and put
// together again. Without input the reverberator runs on silence, so the
// tail rings out.
static void freeverb_process(audiodelays_effect_t *effect, const int16_t *in, int16_t *out, uint32_t n,
                             uint8_t channel) {
    audiofreeverb_freeverb_obj_t *self = reinterpret_cast<audiofreeverb_freeverb_obj_t *>(effect);
    freeverb_chunk_t k;
    vx_float_t damp = synthio_block_slot_get_limited(&self->damp, 0, 1);
    // A damp of 0.5 gives damp1 = 6553 and damp2 = 26215; even at 1, damp1 is only 13107, about
    // 0.4.
    k.damp1 = (int32_t)(damp * 13107.2f);
    k.damp2 = 32768 - k.damp1;
    vx_float_t roomsize = synthio_block_slot_get_limited(&self->roomsize, 0, 1);
    // Runs from 22937 (about 0.7) to 32112 (about 0.98), staying below 32768 so the tail always
    // decays. A roomsize of 0.5 gives 27524.
    k.feedback = (int32_t)(roomsize * 9175.04f) + 22937;
    vx_float_t m = synthio_block_slot_get_limited(&self->mix, 0, 1);
    // Both signals are at full level at a mix of 0.5, and only one is lowered on either side: 0.25
    // gives dry 32767 and wet 16383.
    vx_float_t dry = 2 - 2 * m;
    vx_float_t wet = 2 * m;
    k.dry = (int32_t)((dry < 1 ? dry : 1) * 32767);
    k.wet = (int32_t)((wet < 1 ? wet : 1) * 32767);
    audiofilters_tick_filter_chain(&self->pre_filter);
    audiofilters_tick_filter_chain(&self->post_filter);
    const uint8_t channels = effect->base.channel_count;
    // The same lanes serve each channel in turn, so a channel's output is copied out before the
    // next one starts.
    int32_t *lane_in = self->lanes;
    int32_t *lane_out = self->lanes + AUDIODELAYS_CHUNK_FRAMES;
    for (uint8_t c = 0; c < channels; c++) {
        // Sample i of the chunk is channel (channel + i) % channels.
        uint32_t first = channels == 2 ? (uint32_t)((c + 2 - channel) % 2) : 0;
        // The samples this channel has in the chunk, rounded up. With n = 5 starting on channel 1,
        // channel 0 has first = 1 and 2 samples, channel 1 has first = 0 and 3. The test keeps the
        // unsigned n - first from wrapping.
        uint32_t m_c = first < n ? (n - first + channels - 1) / channels : 0;
        for (uint32_t i = 0; i < m_c; i++) {
            lane_in[i] = in != nullptr ? in[first + i * channels] : 0;
        }
        reverb_lane(self, c, lane_in, lane_out, m_c, &k);
        for (uint32_t i = 0; i < m_c; i++) {
            out[first + i * channels] = (int16_t)lane_out[i];
        }
    }
}

// Relies on the stored line sizes and on the lines lying end to end in memory, so one memset
// covers them all.
static void freeverb_clear(audiodelays_effect_t *effect) {
    audiofreeverb_freeverb_obj_t *self = reinterpret_cast<audiofreeverb_freeverb_obj_t *>(effect);
    size_t samples = 0;
    for (int i = 0; i < 2 * AUDIOFREEVERB_COMBS; i++) {
        samples += self->combbuffersizes[i];
        self->combbufferindex[i] = 0;
        self->combfitlers[i] = 0;
    }
    for (int i = 0; i < 2 * AUDIOFREEVERB_ALLPASSES; i++) {
        samples += self->allpassbuffersizes[i];
        self->allpassbufferindex[i] = 0;
    }
    memset(self->memory, 0, samples * 2);
    audiofilters_reset_filter_chain(&self->pre_filter, effect->base.channel_count);
    audiofilters_reset_filter_chain(&self->post_filter, effect->base.channel_count);
}

// The line pointers lead into memory, so they are dropped together with it.
static void freeverb_forget(audiodelays_effect_t *effect) {
    audiofreeverb_freeverb_obj_t *self = reinterpret_cast<audiofreeverb_freeverb_obj_t *>(effect);
    audiofilters_clear_filter_chain(&self->pre_filter);
    audiofilters_clear_filter_chain(&self->post_filter);
    self->memory = nullptr;
    self->lanes = nullptr;
    for (int i = 0; i < 2 * AUDIOFREEVERB_COMBS; i++) {
        self->combbuffers[i] = nullptr;
    }
    for (int i = 0; i < 2 * AUDIOFREEVERB_ALLPASSES; i++) {
        self->allpassbuffers[i] = nullptr;
    }
}

static const audiodelays_effect_ops_t freeverb_ops = {freeverb_process, freeverb_clear, freeverb_forget};

void common_hal_audiofreeverb_freeverb_construct(audiofreeverb_freeverb_obj_t *self, vx_obj_t roomsize,
                                                 vx_obj_t damp, vx_obj_t pre_filter, vx_obj_t post_filter,
                                                 vx_obj_t mix, uint32_t buffer_size, uint8_t channel_count,
                                                 uint32_t sample_rate) {
    audiodelays_effect_t *effect = &self->effect;
    self->memory = nullptr;
    self->lanes = nullptr;
    audiofilters_clear_filter_chain(&self->pre_filter);
    audiofilters_clear_filter_chain(&self->post_filter);
    // The format is fixed at signed 16 bits, the scale the Q15 arithmetic and the 16-bit delay
    // lines are made for.
    audiodelays_effect_init(effect, &freeverb_ops, buffer_size, 16, true, channel_count, sample_rate);
    synthio_block_assign_slot(roomsize, &self->roomsize, VX_QSTR_roomsize);
    synthio_block_assign_slot(damp, &self->damp, VX_QSTR_damp);
    synthio_block_assign_slot(mix, &self->mix, VX_QSTR_mix);
    audiofilters_assign_filter_chain(&self->pre_filter, pre_filter, channel_count);
    audiofilters_assign_filter_chain(&self->post_filter, post_filter, channel_count);
    size_t samples = 0;
    for (int i = 0; i < 2 * AUDIOFREEVERB_COMBS; i++) {
        // The remainder gives both channels the same line lengths. Lines are laid out for two
        // channels even in mono, where only the first set is used.
        self->combbuffersizes[i] = comb_sizes[i % AUDIOFREEVERB_COMBS];
        samples += comb_sizes[i % AUDIOFREEVERB_COMBS];
    }
    for (int i = 0; i < 2 * AUDIOFREEVERB_ALLPASSES; i++) {
        self->allpassbuffersizes[i] = allpass_sizes[i % AUDIOFREEVERB_ALLPASSES];
        samples += allpass_sizes[i % AUDIOFREEVERB_ALLPASSES];
    }
    self->memory = static_cast<int16_t *>(audiodelays_effect_alloc(effect, samples * 2));
    // Four lanes of 256 values, 4096 bytes: input, output, comb input and comb sum.
    self->lanes = static_cast<int32_t *>(
        audiodelays_effect_alloc(effect, 4 * AUDIODELAYS_CHUNK_FRAMES * sizeof(int32_t)));
    // Hands out the block in the order the sizes were added up, combs first, so the last line ends
    // exactly at its end.
    int16_t *p = self->memory;
    for (int i = 0; i < 2 * AUDIOFREEVERB_COMBS; i++) {
        self->combbuffers[i] = p;
        p += self->combbuffersizes[i];
    }
    for (int i = 0; i < 2 * AUDIOFREEVERB_ALLPASSES; i++) {
        self->allpassbuffers[i] = p;
        p += self->allpassbuffersizes[i];
    }
    // The memory is already zeroed, but the line positions and comb states get their first values
    // here.
    freeverb_clear(effect);
}
