// audiodelays.Echo: the delay memory's length or speed for a delay, and the
// per-sample feedback line.
#include "shared-module/audiodelays/Echo.h"

#include <cmath>
#include <cstring>

#include "py/runtime.h"

// Samples in each channel's region of the memory.
static uint32_t region_samples(const audiodelays_echo_obj_t *self) {
    return (self->max_echo_buffer_len >> (self->effect.base.channel_count - 1)) / 2;
}

// The memory for a delay: with freq_shift the whole region, read at a rate
// of max_delay / delay; without, as many samples as the delay (never fewer
// than an output buffer's bytes), the rest of each region zeroed. A position
// past a shortened length starts again at 0.
static void recalculate_delay(audiodelays_echo_obj_t *self, vx_float_t delay) {
    if (!(delay >= self->sample_ms)) {
        delay = self->sample_ms;
    }
    uint32_t region = self->max_echo_buffer_len >> (self->effect.base.channel_count - 1);
    if (self->freq_shift) {
        self->echo_buffer_len = region;
        uint32_t rate = audiodelays_float_to_uint((vx_float_t)self->max_delay_ms / delay * 256, UINT32_MAX);
        self->echo_buffer_rate = rate > 1 ? rate : 1;
    } else {
        uint32_t frames = audiodelays_ms_to_frames(self->effect.base.sample_rate, delay);
        uint32_t len = frames > region / 2 ? region : frames * 2;
        if (len < self->effect.buffer_len) {
            len = self->effect.buffer_len;
        }
        self->echo_buffer_len = len < region ? len : region;
        uint32_t used = self->echo_buffer_len / 2;
        uint32_t per = region / 2;
        for (uint8_t c = 0; c < self->effect.base.channel_count; c++) {
            memset(self->echo_buffer + c * per + used, 0, (per - used) * 2);
        }
        if (self->echo_buffer_left_pos >= used) {
            self->echo_buffer_left_pos = 0;
        }
        if (self->echo_buffer_right_pos >= used) {
            self->echo_buffer_right_pos = 0;
        }
    }
    self->current_delay_ms = delay;
}

// What the feedback line stores: with an input the sum held to the format's
// range, without one the decayed echo as it is; then filtered.
template <bool BITS16, bool LIMIT>
static inline int16_t feedback(audiodelays_echo_obj_t *self, uint8_t c, int32_t v) {
    if (LIMIT) {
        v = BITS16 ? synthio_mix_down_sample(v, AUDIODELAYS_KNEE_2) : audiodelays_clamp8(v);
    }
    if (self->filter.objs_len != 0) {
        v = audiofilters_process_filter_chain(&self->filter, self->effect.base.channel_count, c, v);
    }
    return (int16_t)v;
}

// n samples of one kind. INPUT: there is an input (else the echoes ring out
// on their own); SHIFT: freq_shift.
template <bool BITS16, bool INPUT, bool SHIFT>
static void echo_samples(audiodelays_echo_obj_t *self, const int16_t *in, int16_t *out, uint32_t n, uint8_t channel,
                         vx_float_t mix, vx_float_t decay) {
    const uint8_t channels = self->effect.base.channel_count;
    const uint32_t per = region_samples(self);
    const uint32_t L = self->echo_buffer_len / 2;
    const uint32_t span = L * 256;
    const uint32_t rate = self->echo_buffer_rate;
    const audiodelays_drywet_t g = audiodelays_drywet(mix);
    const vx_float_t wet_only = 2 * mix < 1 ? 2 * mix : 1;
    uint8_t c = channel;
    for (uint32_t i = 0; i < n; i++) {
        int16_t *mem = self->echo_buffer + c * per;
        uint32_t *posp = c == 0 ? &self->echo_buffer_left_pos : &self->echo_buffer_right_pos;
        uint32_t p = *posp;
        const int32_t x = INPUT ? in[i] : 0;
        int32_t e;
        if (SHIFT) {
            e = mem[p >> 8];
            uint32_t next = p + rate;
            for (uint32_t k = p >> 8; k < (next >> 8); k++) {
                uint32_t kk = k < L ? k : k % L;
                int32_t m = (int32_t)(mem[kk] * decay);
                mem[kk] = feedback<BITS16, INPUT>(self, c, x + m);
            }
            p = next % span;
        } else {
            e = mem[p];
            int32_t m = (int32_t)(e * decay);
            mem[p] = feedback<BITS16, INPUT>(self, c, x + m);
            if (++p >= L) {
                p = 0;
            }
        }
        *posp = p;
        out[i] = INPUT ? audiodelays_drywet_mix(g, e, x) : (int16_t)(int32_t)(wet_only * (vx_float_t)e);
        if (channels == 2) {
            c ^= 1;
        }
    }
}

typedef void (*echo_samples_fun)(audiodelays_echo_obj_t *self, const int16_t *in, int16_t *out, uint32_t n,
                                 uint8_t channel, vx_float_t mix, vx_float_t decay);

template <bool BITS16>
static echo_samples_fun pick_samples_of(bool input, bool shift) {
    if (input) {
        return shift ? echo_samples<BITS16, true, true> : echo_samples<BITS16, true, false>;
    }
    return shift ? echo_samples<BITS16, false, true> : echo_samples<BITS16, false, false>;
}

// One chunk: the parameters, the delay followed when it moved by a sample or
// more, then the samples. At a mix of (nearly) 0 the input passes unchanged
// and the memory is left alone.
static void echo_process(audiodelays_effect_t *effect, const int16_t *in, int16_t *out, uint32_t n, uint8_t channel) {
    audiodelays_echo_obj_t *self = reinterpret_cast<audiodelays_echo_obj_t *>(effect);
    vx_float_t mix = synthio_block_slot_get_limited(&self->mix, 0, 1);
    vx_float_t decay = synthio_block_slot_get_limited(&self->decay, 0, 1);
    vx_float_t delay = synthio_block_slot_get(&self->delay_ms);
    if (fabsf(self->current_delay_ms - delay) >= self->sample_ms) {
        recalculate_delay(self, delay);
    }
    audiofilters_tick_filter_chain(&self->filter);
    if (2 * mix <= 0.01f) {
        if (in != nullptr) {
            memcpy(out, in, n * 2);
        } else {
            memset(out, 0, n * 2);
        }
        return;
    }
    bool bits16 = effect->base.bits_per_sample == 16;
    echo_samples_fun f = bits16 ? pick_samples_of<true>(in != nullptr, self->freq_shift)
                                : pick_samples_of<false>(in != nullptr, self->freq_shift);
    f(self, in, out, n, channel, mix, decay);
}

static void echo_clear(audiodelays_effect_t *effect) {
    audiodelays_echo_obj_t *self = reinterpret_cast<audiodelays_echo_obj_t *>(effect);
    memset(self->echo_buffer, 0, self->max_echo_buffer_len);
    audiofilters_reset_filter_chain(&self->filter, effect->base.channel_count);
}

static void echo_forget(audiodelays_effect_t *effect) {
    audiodelays_echo_obj_t *self = reinterpret_cast<audiodelays_echo_obj_t *>(effect);
    audiofilters_clear_filter_chain(&self->filter);
    self->echo_buffer = nullptr;
}

static const audiodelays_effect_ops_t echo_ops = {echo_process, echo_clear, echo_forget};

void common_hal_audiodelays_echo_construct(audiodelays_echo_obj_t *self, uint32_t max_delay_ms, vx_obj_t delay_ms,
                                           vx_obj_t decay, vx_obj_t filter, vx_obj_t mix, bool freq_shift,
                                           uint32_t buffer_size, uint8_t bits_per_sample, bool samples_signed,
                                           uint8_t channel_count, uint32_t sample_rate) {
    audiodelays_effect_t *effect = &self->effect;
    self->echo_buffer = nullptr;
    audiofilters_clear_filter_chain(&self->filter);
    audiodelays_effect_init(effect, &echo_ops, buffer_size, bits_per_sample, samples_signed, channel_count,
        sample_rate);
    self->max_delay_ms = max_delay_ms;
    self->sample_ms = 1000.0f / (vx_float_t)sample_rate;
    self->freq_shift = freq_shift;
    synthio_block_assign_slot(delay_ms, &self->delay_ms, VX_QSTR_delay_ms);
    synthio_block_assign_slot(decay, &self->decay, VX_QSTR_decay);
    synthio_block_assign_slot(mix, &self->mix, VX_QSTR_mix);
    audiofilters_assign_filter_chain(&self->filter, filter, channel_count);
    self->max_echo_buffer_len = channel_count * audiodelays_ms_to_frames(sample_rate, (vx_float_t)max_delay_ms) * 2;
    self->echo_buffer = static_cast<int16_t *>(audiodelays_effect_alloc(effect, self->max_echo_buffer_len));
    self->echo_buffer_left_pos = self->echo_buffer_right_pos = 0;
    self->echo_buffer_rate = 256;
    recalculate_delay(self, synthio_block_slot_get(&self->delay_ms));
}

void common_hal_audiodelays_echo_set_delay_ms(audiodelays_echo_obj_t *self, vx_obj_t delay_ms) {
    synthio_block_assign_slot(delay_ms, &self->delay_ms, VX_QSTR_delay_ms);
    recalculate_delay(self, synthio_block_slot_get(&self->delay_ms));
}

// Switching between the two ways of using the memory starts it afresh.
void common_hal_audiodelays_echo_set_freq_shift(audiodelays_echo_obj_t *self, bool freq_shift) {
    if (freq_shift != self->freq_shift) {
        self->freq_shift = freq_shift;
        memset(self->echo_buffer, 0, self->max_echo_buffer_len);
        self->echo_buffer_left_pos = self->echo_buffer_right_pos = 0;
    }
    recalculate_delay(self, self->current_delay_ms);
}
