// audiofreeverb.Freeverb: the delay lines and the reverberator per sample.
// Products that can pass 32 bits are taken in 64, and every store is
// saturated to 16 bits.
#include "shared-module/audiofreeverb/Freeverb.h"

#include <cstring>

#include "py/runtime.h"

static const int16_t comb_sizes[AUDIOFREEVERB_COMBS] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
static const int16_t allpass_sizes[AUDIOFREEVERB_ALLPASSES] = {556, 441, 341, 225};

struct freeverb_chunk_t {
    int32_t damp1, damp2;
    int32_t feedback;
    int32_t dry, wet;
};

static inline int16_t reverb_sample(audiofreeverb_freeverb_obj_t *self, uint8_t c, int32_t x,
                                    const freeverb_chunk_t *k) {
    const uint8_t channels = self->effect.base.channel_count;
    int32_t pre = self->pre_filter.objs_len != 0
        ? audiofilters_process_filter_chain(&self->pre_filter, channels, c, x) : x;
    int32_t in = synthio_sat16(pre * 8738, 17);
    int32_t sum = 0;
    for (int i = c * AUDIOFREEVERB_COMBS; i < (c + 1) * AUDIOFREEVERB_COMBS; i++) {
        int16_t *line = self->combbuffers[i];
        int32_t j = self->combbufferindex[i];
        int32_t b = line[j];
        sum += b;
        int32_t lp = synthio_sat16(self->combfitlers[i] * k->damp1 + b * k->damp2, 15);
        self->combfitlers[i] = (int16_t)lp;
        line[j] = synthio_sat16(synthio_sat16(lp * k->feedback, 15) + in, 0);
        if (++j >= self->combbuffersizes[i]) {
            j = 0;
        }
        self->combbufferindex[i] = (int16_t)j;
    }
    int32_t o = synthio_sat16_64((int64_t)sum * 31457, 17);
    for (int i = c * AUDIOFREEVERB_ALLPASSES; i < (c + 1) * AUDIOFREEVERB_ALLPASSES; i++) {
        int16_t *line = self->allpassbuffers[i];
        int32_t j = self->allpassbufferindex[i];
        int32_t b = line[j];
        line[j] = synthio_sat16(o + (b >> 1), 0);
        o = synthio_sat16(b - o, 1);
        if (++j >= self->allpassbuffersizes[i]) {
            j = 0;
        }
        self->allpassbufferindex[i] = (int16_t)j;
    }
    int32_t p = self->post_filter.objs_len != 0
        ? audiofilters_process_filter_chain(&self->post_filter, channels, c, o) : o;
    return synthio_mix_down_sample(
        synthio_sat16(x * k->dry, 15) + synthio_sat16_64((int64_t)k->wet * p * 30, 15), AUDIODELAYS_KNEE_2);
}

// One chunk; without input the reverberator runs on silence, so the tail
// rings out.
static void freeverb_process(audiodelays_effect_t *effect, const int16_t *in, int16_t *out, uint32_t n,
                             uint8_t channel) {
    audiofreeverb_freeverb_obj_t *self = reinterpret_cast<audiofreeverb_freeverb_obj_t *>(effect);
    freeverb_chunk_t k;
    vx_float_t damp = synthio_block_slot_get_limited(&self->damp, 0, 1);
    k.damp1 = (int32_t)(damp * 13107.2f);
    k.damp2 = 32768 - k.damp1;
    vx_float_t roomsize = synthio_block_slot_get_limited(&self->roomsize, 0, 1);
    k.feedback = (int32_t)(roomsize * 9175.04f) + 22937;
    vx_float_t m = synthio_block_slot_get_limited(&self->mix, 0, 1);
    vx_float_t dry = 2 - 2 * m;
    vx_float_t wet = 2 * m;
    k.dry = (int32_t)((dry < 1 ? dry : 1) * 32767);
    k.wet = (int32_t)((wet < 1 ? wet : 1) * 32767);
    audiofilters_tick_filter_chain(&self->pre_filter);
    audiofilters_tick_filter_chain(&self->post_filter);
    const uint8_t channels = effect->base.channel_count;
    uint8_t c = channel;
    for (uint32_t i = 0; i < n; i++) {
        out[i] = reverb_sample(self, c, in != nullptr ? in[i] : 0, &k);
        if (channels == 2) {
            c ^= 1;
        }
    }
}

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

static void freeverb_forget(audiodelays_effect_t *effect) {
    audiofreeverb_freeverb_obj_t *self = reinterpret_cast<audiofreeverb_freeverb_obj_t *>(effect);
    audiofilters_clear_filter_chain(&self->pre_filter);
    audiofilters_clear_filter_chain(&self->post_filter);
    self->memory = nullptr;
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
    audiofilters_clear_filter_chain(&self->pre_filter);
    audiofilters_clear_filter_chain(&self->post_filter);
    audiodelays_effect_init(effect, &freeverb_ops, buffer_size, 16, true, channel_count, sample_rate);
    synthio_block_assign_slot(roomsize, &self->roomsize, VX_QSTR_roomsize);
    synthio_block_assign_slot(damp, &self->damp, VX_QSTR_damp);
    synthio_block_assign_slot(mix, &self->mix, VX_QSTR_mix);
    audiofilters_assign_filter_chain(&self->pre_filter, pre_filter, channel_count);
    audiofilters_assign_filter_chain(&self->post_filter, post_filter, channel_count);
    size_t samples = 0;
    for (int i = 0; i < 2 * AUDIOFREEVERB_COMBS; i++) {
        self->combbuffersizes[i] = comb_sizes[i % AUDIOFREEVERB_COMBS];
        samples += comb_sizes[i % AUDIOFREEVERB_COMBS];
    }
    for (int i = 0; i < 2 * AUDIOFREEVERB_ALLPASSES; i++) {
        self->allpassbuffersizes[i] = allpass_sizes[i % AUDIOFREEVERB_ALLPASSES];
        samples += allpass_sizes[i % AUDIOFREEVERB_ALLPASSES];
    }
    self->memory = static_cast<int16_t *>(audiodelays_effect_alloc(effect, samples * 2));
    int16_t *p = self->memory;
    for (int i = 0; i < 2 * AUDIOFREEVERB_COMBS; i++) {
        self->combbuffers[i] = p;
        p += self->combbuffersizes[i];
    }
    for (int i = 0; i < 2 * AUDIOFREEVERB_ALLPASSES; i++) {
        self->allpassbuffers[i] = p;
        p += self->allpassbuffersizes[i];
    }
    freeverb_clear(effect);
}
