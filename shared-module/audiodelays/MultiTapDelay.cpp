// audiodelays.MultiTapDelay: the line's length for a delay, the taps' offsets
// within it, and the per-sample taps and feedback.
#include "shared-module/audiodelays/MultiTapDelay.h"

#include <cstring>

#include "py/misc.h"
#include "py/runtime.h"

// Samples of each channel's line.
static uint32_t line_samples(const audiodelays_multi_tap_delay_obj_t *self) {
    // Length in bytes over channels over the two bytes of a sample: 8000 bytes in stereo give 2000
    // samples a channel.
    return self->delay_buffer_len / self->effect.base.channel_count / 2;
}

// Turns each tap's position into a distance in samples, so that the sample loop needs no scaling.
// The offsets hold only for the current line length and positions, so both setters end by calling
// this.
static void recompute_offsets(audiodelays_multi_tap_delay_obj_t *self) {
    uint32_t lc = line_samples(self);
    for (size_t t = 0; t < self->tap_len; t++) {
        // With lc = 1000 a position of 0.25 gives 250; the limit lc keeps the offset within what
        // behind() can wrap.
        self->tap_offsets[t] = audiodelays_float_to_uint((vx_float_t)lc * self->tap_positions[t], lc);
    }
}

// The line for a delay: as many frames as the delay (never fewer bytes than
// an output buffer, never more than the memory), the memory beyond zeroed. A
// position past a shortened line starts again at 0.
void common_hal_audiodelays_multi_tap_delay_set_delay_ms(audiodelays_multi_tap_delay_obj_t *self,
                                                         vx_float_t delay_ms) {
    self->delay_ms = delay_ms;
    // At least one sample's time; written so that a delay that is not a number also ends up as
    // sample_ms. The field above keeps the value as given.
    vx_float_t delay = delay_ms >= self->sample_ms ? delay_ms : self->sample_ms;
    uint32_t channels = self->effect.base.channel_count;
    uint32_t frames = audiodelays_ms_to_frames(self->effect.base.sample_rate, delay);
    uint32_t max = self->max_delay_buffer_len;
    // Comparing by division keeps channels * frames * 2 from overflowing 32 bits on a very long
    // delay.
    uint32_t len = frames > max / (2 * channels) ? max : channels * frames * 2;
    if (len < self->effect.buffer_len) {
        len = self->effect.buffer_len;
    }
    // The memory limit is applied last, so it wins even where the output buffer is the larger.
    // From here on line_samples() gives the new length, which the position check and the offsets
    // below rely on.
    self->delay_buffer_len = len < max ? len : max;
    // Without this, lengthening the delay later would bring old audio back from the part now
    // unused.
    memset(reinterpret_cast<uint8_t *>(self->delay_buffer) + self->delay_buffer_len, 0, max - self->delay_buffer_len);
    if (self->delay_buffer_pos >= line_samples(self)) {
        self->delay_buffer_pos = 0;
    }
    recompute_offsets(self);
}

// Copies the caller's arrays into new ones. All three are allocated before a field changes, so an
// allocation that raises leaves the old taps whole. With n = 0 the pointers become null and
// tap_len 0 keeps the loops away from them.
void common_hal_audiodelays_multi_tap_delay_set_taps(audiodelays_multi_tap_delay_obj_t *self,
                                                     const vx_float_t *positions, const vx_float_t *levels, size_t n) {
    vx_float_t *p = nullptr, *l = nullptr;
    uint32_t *o = nullptr;
    if (n > 0) {
        p = m_new(vx_float_t, n);
        l = m_new(vx_float_t, n);
        o = m_new(uint32_t, n);
        memcpy(p, positions, n * sizeof *p);
        memcpy(l, levels, n * sizeof *l);
    }
    self->tap_positions = p;
    self->tap_levels = l;
    self->tap_offsets = o;
    self->tap_len = n;
    recompute_offsets(self);
}

// The sum of two or more taps through a knee for that many inputs (64-bit,
// as any number of taps may be given).
static inline int32_t tap_knee(int64_t s, int64_t scale) {
    // Sums within the knee pass unchanged; only the excess beyond it is scaled, by scale / 65536.
    // For two taps, scale is 7151 and an excess of 10000 shrinks to 1091.
    if (s < -SYNTHIO_MIX_DOWN_KNEE) {
        s = -SYNTHIO_MIX_DOWN_KNEE + (((s + SYNTHIO_MIX_DOWN_KNEE) * scale) >> 16);
    } else if (s > SYNTHIO_MIX_DOWN_KNEE) {
        s = SYNTHIO_MIX_DOWN_KNEE + (((s - SYNTHIO_MIX_DOWN_KNEE) * scale) >> 16);
    }
    return (int16_t)s;
}

// The position off samples behind p on a line of lc (off is at most lc).
static inline uint32_t behind(uint32_t p, uint32_t off, uint32_t lc) {
    // The comparison comes first because the subtraction is unsigned. On a line of 1000, 250
    // behind 100 is 850, and an offset of the full 1000 lands on p itself.
    return p >= off ? p - off : p + lc - off;
}

// Runs n interleaved samples, the first belonging to channel, since a chunk may begin in the
// middle of a frame. BITS16 picks at compile time how the feedback is limited before it is stored.
template <bool BITS16>
static void multi_tap_samples(audiodelays_multi_tap_delay_obj_t *self, const int16_t *in, int16_t *out, uint32_t n,
                              uint8_t channel, vx_float_t mix, vx_float_t decay) {
    const uint8_t channels = self->effect.base.channel_count;
    const uint32_t lc = line_samples(self);
    const size_t taps = self->tap_len;
    // Chosen so that the largest possible excess over 28000 shrinks to at most 4095: for two taps
    // 268435455 / 37536 = 7151. One tap or none never reaches the knee, so 0 will do.
    const int64_t scale = taps >= 2 ? 0x0FFFFFFF / ((int64_t)taps * 32768 - 28000) : 0;
    const audiodelays_drywet_t g = audiodelays_drywet(mix);
    uint32_t p = self->delay_buffer_pos;
    uint8_t c = channel;
    for (uint32_t i = 0; i < n; i++) {
        // The lines lie one after the other, so the second channel's starts lc samples in.
        int16_t *line = self->delay_buffer + c * lc;
        const int32_t x = in != nullptr ? in[i] : 0;
        int32_t wet = 0;
        // A single tap with a level up to 1 cannot leave the 16-bit range, so it skips the knee.
        if (taps == 1) {
            wet = (int32_t)(line[behind(p, self->tap_offsets[0], lc)] * self->tap_levels[0]);
        } else if (taps > 1) {
            int64_t sum = 0;
            for (size_t t = 0; t < taps; t++) {
                sum += (int32_t)(line[behind(p, self->tap_offsets[t], lc)] * self->tap_levels[t]);
            }
            wet = tap_knee(sum, scale);
        }
        // The taps and this read come before the write, so line[p] still holds the sample stored a
        // whole line ago. The feedback uses this sample wherever the taps are.
        int32_t e = line[p];
        int32_t v = x + (int32_t)(e * decay);
        line[p] = BITS16 ? synthio_mix_down_sample(v, AUDIODELAYS_KNEE_2) : (int16_t)audiodelays_clamp8(v);
        // Without taps the effect is a plain echo at the full delay.
        if (taps == 0) {
            wet = e;
        }
        out[i] = audiodelays_drywet_mix(g, wet, x);
        // The position moves only after the last channel of a frame, as all channels share it.
        if (c + 1 == channels) {
            if (++p >= lc) {
                p = 0;
            }
            c = 0;
        } else {
            c++;
        }
    }
    self->delay_buffer_pos = p;
}

// One chunk; without input the line goes on with silence, so the echoes
// ring out.
static void multi_tap_process(audiodelays_effect_t *effect, const int16_t *in, int16_t *out, uint32_t n,
                              uint8_t channel) {
    audiodelays_multi_tap_delay_obj_t *self = reinterpret_cast<audiodelays_multi_tap_delay_obj_t *>(effect);
    // Mix and decay are read once a chunk and hold for all of its samples.
    vx_float_t mix = synthio_block_slot_get_limited(&self->mix, 0, 1);
    vx_float_t decay = synthio_block_slot_get_limited(&self->decay, 0, 1);
    if (effect->base.bits_per_sample == 16) {
        multi_tap_samples<true>(self, in, out, n, channel, mix, decay);
    } else {
        multi_tap_samples<false>(self, in, out, n, channel, mix, decay);
    }
}

static void multi_tap_clear(audiodelays_effect_t *effect) {
    audiodelays_multi_tap_delay_obj_t *self = reinterpret_cast<audiodelays_multi_tap_delay_obj_t *>(effect);
    // Clears the whole memory, not just the bytes in use; the position can stay, since every
    // sample is now silence.
    memset(self->delay_buffer, 0, self->max_delay_buffer_len);
}

// Called through audiodelays_effect_deinit, also when an allocation fails halfway through
// construction.
static void multi_tap_forget(audiodelays_effect_t *effect) {
    audiodelays_multi_tap_delay_obj_t *self = reinterpret_cast<audiodelays_multi_tap_delay_obj_t *>(effect);
    self->delay_buffer = nullptr;
    self->tap_positions = self->tap_levels = nullptr;
    self->tap_offsets = nullptr;
    self->tap_len = 0;
}

static const audiodelays_effect_ops_t multi_tap_ops = {multi_tap_process, multi_tap_clear, multi_tap_forget};

void common_hal_audiodelays_multi_tap_delay_construct(audiodelays_multi_tap_delay_obj_t *self, uint32_t max_delay_ms,
                                                      vx_float_t delay_ms, vx_obj_t decay, vx_obj_t mix,
                                                      uint32_t buffer_size, uint8_t bits_per_sample,
                                                      bool samples_signed, uint8_t channel_count,
                                                      uint32_t sample_rate) {
    audiodelays_effect_t *effect = &self->effect;
    self->delay_buffer = nullptr;
    self->tap_positions = self->tap_levels = nullptr;
    self->tap_offsets = nullptr;
    // Must be 0 before set_delay_ms runs below, as that recomputes the offsets of tap_len taps.
    self->tap_len = 0;
    audiodelays_effect_init(effect, &multi_tap_ops, buffer_size, bits_per_sample, samples_signed, channel_count,
        sample_rate);
    self->max_delay_ms = max_delay_ms;
    self->sample_ms = 1000.0f / (vx_float_t)sample_rate;
    synthio_block_assign_slot(decay, &self->decay, VX_QSTR_decay);
    synthio_block_assign_slot(mix, &self->mix, VX_QSTR_mix);
    self->max_delay_buffer_len =
        channel_count * audiodelays_ms_to_frames(sample_rate, (vx_float_t)max_delay_ms) * 2;
    self->delay_buffer = static_cast<int16_t *>(audiodelays_effect_alloc(effect, self->max_delay_buffer_len));
    self->delay_buffer_pos = 0;
    // Comes last: it uses sample_ms, the memory and its size, and the write position, all set
    // above.
    common_hal_audiodelays_multi_tap_delay_set_delay_ms(self, delay_ms);
}
