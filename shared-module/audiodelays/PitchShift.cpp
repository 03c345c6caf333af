// audiodelays.PitchShift: the window and its cross-fade.
#include "shared-module/audiodelays/PitchShift.h"

#include <cmath>
#include <cstring>

#include "py/runtime.h"

// Limits the semitones, then takes the ratio in 1/256 steps, cutting the rest off: 0 gives 256, 12
// gives 512, -12 gives 128 and 7 gives 383. The results run from 16 to 4096, so the read head
// always moves.
uint32_t audiodelays_pitch_rate(vx_float_t semitones) {
    vx_float_t s = semitones;
    // Negated so that a value that is not a number takes this branch too.
    if (!(s >= -AUDIODELAYS_PITCH_MAX_SEMITONES)) {
        s = -AUDIODELAYS_PITCH_MAX_SEMITONES;
    } else if (s > AUDIODELAYS_PITCH_MAX_SEMITONES) {
        s = AUDIODELAYS_PITCH_MAX_SEMITONES;
    }
    return (uint32_t)(powf(2.0f, s / 12.0f) * 256.0f);
}

// Compares bits because a value that is not a number never equals itself with ==, which would have
// the rate recomputed on every chunk.
static bool same_bits(vx_float_t a, vx_float_t b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

// Sets both fields together, so that current_semitones always tells which value read_rate belongs
// to.
static void follow_semitones(audiodelays_pitch_shift_obj_t *self, vx_float_t s) {
    self->current_semitones = s;
    self->read_rate = audiodelays_pitch_rate(s);
}

// Each input sample is written to a ring and read back by a head moving at read_rate. With OVERLAP
// it first waits O frames in the overlap ring, so the window lags the input and the newest O
// frames are at hand for the fade.
template <bool OVERLAP>
static void pitch_samples(audiodelays_pitch_shift_obj_t *self, const int16_t *in, int16_t *out, uint32_t n,
                          uint8_t channel, vx_float_t mix) {
    const uint8_t channels = self->effect.base.channel_count;
    // The length is in bytes for all channels; W is frames per channel.
    const uint32_t W = self->window_len / 2 / channels;
    const uint32_t O = OVERLAP ? self->overlap_len / 2 / channels : 1;
    const uint32_t span = W * 256;
    const bool freeze = self->freeze;
    const audiodelays_drywet_t g = audiodelays_drywet(mix);
    uint32_t wi = self->window_index, oi = self->overlap_index, ri = self->read_index;
    uint8_t c = channel;
    for (uint32_t i = 0; i < n; i++) {
        const int32_t x = in[i];
        int16_t *win = self->window_buffer + c * W;
        int16_t *ov = OVERLAP ? self->overlap_buffer + c * O : nullptr;
        // Frozen, the buffers and the write positions stand still while the read head goes on
        // looping over the held window.
        if (!freeze) {
            if (OVERLAP) {
                // The oldest overlap sample moves into the window before the new one takes its
                // slot.
                win[wi] = ov[oi];
                ov[oi] = (int16_t)x;
            } else {
                win[wi] = (int16_t)x;
            }
        }
        // The whole part of the 24.8 position; the fraction is dropped, without interpolation.
        uint32_t r = ri >> 8;
        int32_t y = win[r];
        if (OVERLAP) {
            // Near the write head the output fades towards the newest input.
            uint32_t d = r < wi ? r + W : r;
            if (d != wi) {
                uint32_t diff = d - wi;
                if (diff <= O) {
                    // ov[oi] is the newest sample and the slot after it the oldest, so diff = 1
                    // picks the one that follows win[wi] in time. The sum stays below 2 * O.
                    uint32_t k = diff + oi;
                    k = k < O ? k : k % O;
                    // With O = 4, a distance of 1 gives 3/4 overlap and 1/4 window; at 4 only the
                    // window is left. The products are 64-bit so that long overlaps cannot
                    // overflow.
                    y = (int32_t)(((int64_t)(O - diff) * ov[k] + (int64_t)diff * y) / (int64_t)O);
                }
            }
        }
        out[i] = audiodelays_drywet_mix(g, y, x);
        if (c + 1 == channels) {
            if (!freeze) {
                if (++wi >= W) {
                    wi = 0;
                }
                if (OVERLAP && ++oi >= O) {
                    oi = 0;
                }
            }
            ri += self->read_rate;
            if (ri >= span) {
                // A remainder, not one subtraction, since a step of up to 16 frames may pass a
                // very short window more than once.
                ri %= span;
            }
            c = 0;
        } else {
            c++;
        }
    }
    self->window_index = wi;
    self->overlap_index = oi;
    self->read_index = ri;
}

// One chunk; without input, silence (the two parameters are still read).
static void pitch_process(audiodelays_effect_t *effect, const int16_t *in, int16_t *out, uint32_t n,
                          uint8_t channel) {
    audiodelays_pitch_shift_obj_t *self = reinterpret_cast<audiodelays_pitch_shift_obj_t *>(effect);
    vx_float_t s = synthio_block_slot_get(&self->semitones);
    // The slot may change from chunk to chunk; the power is computed only when it does.
    if (!same_bits(s, self->current_semitones)) {
        follow_semitones(self, s);
    }
    vx_float_t mix = synthio_block_slot_get_limited(&self->mix, 0, 1);
    // Returns before the buffers are touched, so the window and its positions wait unchanged for
    // the next input.
    if (in == nullptr) {
        memset(out, 0, n * 2);
        return;
    }
    if (self->overlap_buffer != nullptr) {
        pitch_samples<true>(self, in, out, n, channel, mix);
    } else {
        pitch_samples<false>(self, in, out, n, channel, mix);
    }
}

static void pitch_clear(audiodelays_effect_t *effect) {
    audiodelays_pitch_shift_obj_t *self = reinterpret_cast<audiodelays_pitch_shift_obj_t *>(effect);
    // A reset also ends a freeze, so the emptied window fills again.
    self->freeze = false;
    memset(self->window_buffer, 0, self->window_len);
    if (self->overlap_buffer != nullptr) {
        memset(self->overlap_buffer, 0, self->overlap_len);
    }
}

static void pitch_forget(audiodelays_effect_t *effect) {
    audiodelays_pitch_shift_obj_t *self = reinterpret_cast<audiodelays_pitch_shift_obj_t *>(effect);
    self->window_buffer = nullptr;
    self->overlap_buffer = nullptr;
}

static const audiodelays_effect_ops_t pitch_ops = {pitch_process, pitch_clear, pitch_forget};

void common_hal_audiodelays_pitch_shift_construct(audiodelays_pitch_shift_obj_t *self, vx_obj_t semitones,
                                                  vx_obj_t mix, uint32_t window, uint32_t overlap,
                                                  uint32_t buffer_size, uint8_t bits_per_sample,
                                                  bool samples_signed, uint8_t channel_count, uint32_t sample_rate) {
    audiodelays_effect_t *effect = &self->effect;
    // An overlap of 0 leaves overlap_buffer null, which is how pitch_process and pitch_clear know
    // that there is no cross-fade.
    self->window_buffer = self->overlap_buffer = nullptr;
    audiodelays_effect_init(effect, &pitch_ops, buffer_size, bits_per_sample, samples_signed, channel_count,
        sample_rate);
    synthio_block_assign_slot(semitones, &self->semitones, VX_QSTR_semitones);
    synthio_block_assign_slot(mix, &self->mix, VX_QSTR_mix);
    self->window_len = window;
    self->window_buffer = static_cast<int16_t *>(audiodelays_effect_alloc(effect, window));
    self->overlap_len = overlap;
    if (overlap > 0) {
        self->overlap_buffer = static_cast<int16_t *>(audiodelays_effect_alloc(effect, overlap));
    }
    self->window_index = self->overlap_index = self->read_index = 0;
    self->freeze = false;
    // Needs the slot assigned above; it gives read_rate its first value.
    follow_semitones(self, synthio_block_slot_get(&self->semitones));
}

// Reads the new slot at once, so the rate is right before the next chunk; pitch_process then
// recomputes it only if the value moves.
void common_hal_audiodelays_pitch_shift_set_semitones(audiodelays_pitch_shift_obj_t *self, vx_obj_t semitones) {
    synthio_block_assign_slot(semitones, &self->semitones, VX_QSTR_semitones);
    follow_semitones(self, synthio_block_slot_get(&self->semitones));
}
