// audiodelays.GranularPitchShift: the capture ring, the Hann envelope, and
// grains started at even hops (with an optional random spread) and summed.
#include <cmath>
#include <cstring>

#include "py/runtime.h"
#include "shared-module/audiodelays/PitchShift.h"

// Compares bits and not values, so that a NaN equals itself and does not cause a new rate on each
// chunk. 0 and -0 count as different, which costs only one extra calculation.
static bool same_bits(vx_float_t a, vx_float_t b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

// Keeps the rate beside the value it came from, so that it is worked out only on a change. Grains
// copy the rate when they start, so those already sounding finish at their old pitch.
static void follow_semitones(audiodelays_granular_pitch_shift_obj_t *self, vx_float_t s) {
    self->current_semitones = s;
    self->read_rate = audiodelays_pitch_rate(s);
}

// Starts the first free grain (if any) grain_size frames behind the write
// position, less a random jitter of up to grain_size * spread frames.
static void start_grain(audiodelays_granular_pitch_shift_obj_t *self) {
    // When all grains are busy the loop ends without starting one, and this start is simply
    // dropped.
    for (int g = 0; g < AUDIODELAYS_MAX_GRAINS; g++) {
        audiodelays_granular_grain_t *grain = &self->grains[g];
        if (grain->active) {
            continue;
        }
        uint32_t jitter = 0;
        if (self->spread > 0) {
            uint32_t j = audiodelays_float_to_uint((vx_float_t)self->grain_size * self->spread, self->grain_size);
            if (j != 0) {
                // A xorshift step. It never turns a nonzero state into zero, and a zero state
                // would stay zero, so the seed must not be 0.
                uint32_t x = self->rng_state;
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                self->rng_state = x;
                // The + 1 makes j itself a possible result.
                jitter = x % (j + 1);
            }
        }
        uint32_t L = self->capture_len;
        // Adding L first keeps the unsigned sum from going below zero, since grain_size and jitter
        // together are at most L. With a grain of 1024, L = 2048, the write position at 100 and no
        // jitter, the start is 1124, which is 1024 frames behind 100 around the ring.
        uint32_t start = (L + self->write_index - self->grain_size - jitter) % L;
        // Positions have 8 fraction bits, which the read in granular_samples uses to interpolate.
        grain->read_index = start << 8;
        grain->read_rate = self->read_rate;
        grain->phase = 0;
        // Equal to the envelope's length, so phase stays a valid index into envelope_table while
        // the grain is active.
        grain->length = self->grain_size;
        grain->active = true;
        return;
    }
}

static void granular_samples(audiodelays_granular_pitch_shift_obj_t *self, const int16_t *in, int16_t *out,
                             uint32_t n, uint8_t channel, vx_float_t mix) {
    const uint8_t channels = self->effect.base.channel_count;
    const uint32_t L = self->capture_len;
    // A grain of 1024 with a density of 4 gives 256. The lower bound of 1 covers a density above
    // the grain size, where the division would give 0.
    const uint32_t hop = self->grain_size < self->density ? 1 : self->grain_size / self->density;
    const audiodelays_drywet_t g = audiodelays_drywet(mix);
    uint8_t c = channel;
    for (uint32_t i = 0; i < n; i++) {
        const int32_t x = in[i];
        int16_t *cap = self->capture_buffer + c * L;
        // Both channels of a frame write at the same index, each in its own half of the buffer.
        // The index moves on after the last channel.
        cap[self->write_index] = (int16_t)x;
        int32_t sum = 0;
        for (int k = 0; k < AUDIODELAYS_MAX_GRAINS; k++) {
            const audiodelays_granular_grain_t *grain = &self->grains[k];
            if (!grain->active) {
                continue;
            }
            uint32_t a = grain->read_index >> 8;
            // read_index is not wrapped when it advances, so it is brought into the ring here. The
            // comparison spares the division in the usual case.
            a = a < L ? a : a % L;
            uint32_t a1 = a + 1 < L ? a + 1 : 0;
            int32_t s0 = cap[a], s1 = cap[a1];
            // Interpolates between two neighbouring frames: a fraction of 128 lands halfway. At
            // most 255 * 65535, the product fits in 32 bits.
            int32_t v = s0 + (((int32_t)(grain->read_index & 0xFF) * (s1 - s0)) >> 8);
            sum += (v * self->envelope_table[grain->phase]) >> 15;
        }
        // The sum of several grains can exceed 16 bits, hence the 64-bit product with the Q15
        // gain.
        int32_t wet = (int32_t)(((int64_t)self->grain_gain * sum) >> 15);
        out[i] = audiodelays_drywet_mix(g, wet, x);
        // Grains, countdown and write position advance once per frame, after the last channel, so
        // that left and right are read at the same positions under the same envelope value.
        if (c + 1 == channels) {
            for (int k = 0; k < AUDIODELAYS_MAX_GRAINS; k++) {
                audiodelays_granular_grain_t *grain = &self->grains[k];
                if (grain->active) {
                    grain->read_index += grain->read_rate;
                    if (++grain->phase >= grain->length) {
                        grain->active = false;
                    }
                }
            }
            if (self->samples_until_next_grain != 0) {
                self->samples_until_next_grain--;
            } else {
                // Started after this frame's output, so a new grain is first heard in the next
                // frame.
                start_grain(self);
                self->samples_until_next_grain = hop;
            }
            if (++self->write_index >= L) {
                self->write_index = 0;
            }
            c = 0;
        } else {
            c++;
        }
    }
}

// One chunk; without input, silence (the two parameters are still read).
static void granular_process(audiodelays_effect_t *effect, const int16_t *in, int16_t *out, uint32_t n,
                             uint8_t channel) {
    audiodelays_granular_pitch_shift_obj_t *self = reinterpret_cast<audiodelays_granular_pitch_shift_obj_t *>(effect);
    vx_float_t s = synthio_block_slot_get(&self->semitones);
    if (!same_bits(s, self->current_semitones)) {
        follow_semitones(self, s);
    }
    vx_float_t mix = synthio_block_slot_get_limited(&self->mix, 0, 1);
    // The ring, the grains and the countdown stand still without input, so active grains continue
    // when it returns.
    if (in == nullptr) {
        memset(out, 0, n * 2);
        return;
    }
    granular_samples(self, in, out, n, channel, mix);
}

static void granular_clear(audiodelays_effect_t *effect) {
    audiodelays_granular_pitch_shift_obj_t *self = reinterpret_cast<audiodelays_granular_pitch_shift_obj_t *>(effect);
    memset(self->capture_buffer, 0, (size_t)self->capture_len * effect->base.channel_count * 2);
    for (int k = 0; k < AUDIODELAYS_MAX_GRAINS; k++) {
        // Grains still active would go on reading from the emptied ring. With the countdown at 0,
        // a new grain starts at the end of the next frame processed.
        self->grains[k].active = false;
    }
    self->samples_until_next_grain = 0;
    self->write_index = 0;
}

static void granular_forget(audiodelays_effect_t *effect) {
    audiodelays_granular_pitch_shift_obj_t *self = reinterpret_cast<audiodelays_granular_pitch_shift_obj_t *>(effect);
    // Both buffers came from audiodelays_effect_alloc, so both pointers are dropped together.
    self->capture_buffer = nullptr;
    self->envelope_table = nullptr;
}

static const audiodelays_effect_ops_t granular_ops = {granular_process, granular_clear, granular_forget};

void common_hal_audiodelays_granular_pitch_shift_construct(audiodelays_granular_pitch_shift_obj_t *self,
                                                           vx_obj_t semitones, vx_obj_t mix, uint32_t grain_size,
                                                           uint32_t density, vx_float_t spread, uint32_t buffer_size,
                                                           uint8_t bits_per_sample, bool samples_signed,
                                                           uint8_t channel_count, uint32_t sample_rate) {
    audiodelays_effect_t *effect = &self->effect;
    self->capture_buffer = nullptr;
    self->envelope_table = nullptr;
    audiodelays_effect_init(effect, &granular_ops, buffer_size, bits_per_sample, samples_signed, channel_count,
        sample_rate);
    synthio_block_assign_slot(semitones, &self->semitones, VX_QSTR_semitones);
    synthio_block_assign_slot(mix, &self->mix, VX_QSTR_mix);
    self->grain_size = grain_size;
    self->density = density;
    common_hal_audiodelays_granular_pitch_shift_set_spread(self, spread);
    // A fixed nonzero seed, so each new object draws the same sequence of jitter.
    self->rng_state = 0x1234ABCD;
    // Q15, where 32768 is 1. A Hann window averages one half, so overlapping grains add up to
    // about density / 2 and the gain is 2 / density: 16384 for a density of 4. Densities 1 and 2
    // both get full gain. The density must not be 0.
    uint32_t gain = 65536 / density;
    self->grain_gain = gain < 32768 ? gain : 32768;
    // Room for a grain's distance behind the write position plus the largest jitter, each up to
    // grain_size. start_grain relies on this to stay above zero.
    self->capture_len = 2 * grain_size;
    self->capture_buffer = static_cast<int16_t *>(
        audiodelays_effect_alloc(effect, (size_t)self->capture_len * channel_count * 2));
    self->envelope_len = grain_size;
    self->envelope_table = static_cast<int16_t *>(audiodelays_effect_alloc(effect, (size_t)grain_size * 2));
    // A Hann window over the grain.
    uint32_t span = grain_size > 1 ? grain_size - 1 : 1;
    for (uint32_t i = 0; i < grain_size; i++) {
        // The window is 0 at both ends and close to 32767 in the middle, so grains fade in and out
        // without a click.
        vx_float_t c = cosf(2 * (vx_float_t)M_PI * (vx_float_t)i / (vx_float_t)span);
        self->envelope_table[i] = (int16_t)(int32_t)((1 - c) * 0.5f * 32767);
    }
    for (int k = 0; k < AUDIODELAYS_MAX_GRAINS; k++) {
        self->grains[k] = {false, 0, 0, 0, 0};
    }
    self->samples_until_next_grain = 0;
    self->write_index = 0;
    // Comes after the slot is assigned, so that read_rate is valid before the first grain copies
    // it.
    follow_semitones(self, synthio_block_slot_get(&self->semitones));
}

void common_hal_audiodelays_granular_pitch_shift_set_semitones(audiodelays_granular_pitch_shift_obj_t *self,
                                                               vx_obj_t semitones) {
    synthio_block_assign_slot(semitones, &self->semitones, VX_QSTR_semitones);
    follow_semitones(self, synthio_block_slot_get(&self->semitones));
}

void common_hal_audiodelays_granular_pitch_shift_set_spread(audiodelays_granular_pitch_shift_obj_t *self,
                                                            vx_float_t spread) {
    // The negated test turns NaN into 0 as well. The upper limit of 1 keeps the jitter within one
    // grain.
    self->spread = !(spread >= 0) ? 0 : (spread > 1 ? 1 : spread);
}
