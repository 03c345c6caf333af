// audiomixer.Mixer: mixing the voices into one buffer and handing buffers out.
//
// Data moves one 32-bit word at a time. A 16-bit word is two samples (left
// low, right high for stereo); 8-bit data is taken two samples at a time,
// unpacked into the high bytes of two 16-bit halves, and packed back after.
// Gains are Q15 and applied per half with saturation; voices after the first
// are added with per-half saturating sums.
#include "shared-module/audiomixer/Mixer.h"

#include <cstring>

#include "py/misc.h"
#include "py/runtime.h"
#include "shared-module/synthio/__init__.h"

// A source that hands out empty buffers while claiming more data is given
// up on for the rest of the buffer after this many in a row.
#define MIXER_EMPTY_FETCH_LIMIT 4

static inline int32_t sat16(int32_t x) {
    return x < -32768 ? -32768 : (x > 32767 ? 32767 : x);
}

static inline uint32_t pack_halves(int32_t lo, int32_t hi) {
    return (uint32_t)(uint16_t)lo | ((uint32_t)(uint16_t)hi << 16);
}

static inline uint32_t mult16(uint32_t w, int32_t glo, int32_t ghi) {
    return pack_halves(sat16(((int16_t)w * glo) >> 15), sat16(((int16_t)(w >> 16) * ghi) >> 15));
}

static inline uint32_t add16(uint32_t a, uint32_t b) {
    return pack_halves(sat16((int16_t)a + (int16_t)b), sat16((int16_t)(a >> 16) + (int16_t)(b >> 16)));
}

// Source buffers need not be word aligned (a WAV file's buffer may be any
// memory the program gave).
static inline uint32_t load16(const uint8_t *p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}

static inline uint32_t load32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Two bytes into the high bytes of two halves, and back.
static inline uint32_t unpack8(uint32_t h) {
    return ((h & 0xff) << 8) | ((h & 0xff00) << 16);
}

static inline uint16_t pack8(uint32_t w) {
    return (uint16_t)(((w >> 8) & 0xff) | ((w >> 16) & 0xff00));
}

// ---- Voices ---------------------------------------------------------------------

void common_hal_audiomixer_mixervoice_construct(audiomixer_mixervoice_obj_t *self) {
    self->sample = VX_OBJ_NULL;
    self->loop = false;
    self->more_data = false;
    self->looped_empty = true;
    self->remaining_buffer = nullptr;
    self->buffer_length = 0;
    self->level.obj = vx_obj_new_float(1.0f);
    self->panning.obj = vx_obj_new_float(0.0f);
    self->active_lo_level = 0;
    self->active_hi_level = 0;
}

// The source's next buffer, cut to whole words; false (the voice stopped) on
// a source error.
static bool voice_fetch(audiomixer_mixervoice_obj_t *self) {
    uint8_t *buffer;
    uint32_t length;
    audioio_get_buffer_result_t result = audiosample_get_buffer(self->sample, false, 0, &buffer, &length);
    if (result == GET_BUFFER_ERROR) {
        common_hal_audiomixer_mixervoice_stop(self);
        return false;
    }
    self->remaining_buffer = buffer;
    self->buffer_length = length & ~3u;
    self->more_data = result == GET_BUFFER_MORE_DATA;
    return true;
}

static void voice_gains(audiomixer_mixervoice_obj_t *voice, int32_t *lo, int32_t *hi);

// A new source starts at the voice's gains (a change of gain waits for a zero
// crossing only while a source plays).
void common_hal_audiomixer_mixervoice_play(audiomixer_mixervoice_obj_t *self, vx_obj_t sample, bool loop) {
    audiosample_must_match(&self->parent->base, sample, true);
    voice_gains(self, &self->active_lo_level, &self->active_hi_level);
    self->sample = sample;
    self->loop = loop;
    self->looped_empty = true;
    audiosample_reset_buffer(sample, false, 0);
    voice_fetch(self);
}

void common_hal_audiomixer_mixervoice_stop(audiomixer_mixervoice_obj_t *self) {
    self->sample = VX_OBJ_NULL;
    self->remaining_buffer = nullptr;
    self->buffer_length = 0;
}

void common_hal_audiomixer_mixervoice_end(audiomixer_mixervoice_obj_t *self) {
    if (self->sample != VX_OBJ_NULL) {
        self->loop = false;
    }
}

bool common_hal_audiomixer_mixervoice_get_playing(audiomixer_mixervoice_obj_t *self) {
    return self->sample != VX_OBJ_NULL;
}

// ---- The mixer ------------------------------------------------------------------

void common_hal_audiomixer_mixer_construct(audiomixer_mixer_obj_t *self, uint8_t voice_count, uint32_t buffer_size,
                                           uint8_t bits_per_sample, bool samples_signed, uint8_t channel_count,
                                           uint32_t sample_rate) {
    self->len = (buffer_size / 8) * 4;
    self->base.bits_per_sample = bits_per_sample;
    self->base.samples_signed = samples_signed;
    self->base.channel_count = channel_count;
    self->base.sample_rate = sample_rate;
    self->base.single_buffer = false;
    self->base.max_buffer_length = buffer_size;
    self->use_first_buffer = true;
    self->read_count = self->left_read_count = self->right_read_count = 0;
    self->voice_count = voice_count;
    self->first_buffer = static_cast<uint32_t *>(m_malloc_maybe_without_collect(self->len));
    if (self->first_buffer == nullptr) {
        common_hal_audiomixer_mixer_deinit(self);
        m_malloc_fail(self->len);
    }
    self->second_buffer = static_cast<uint32_t *>(m_malloc_maybe_without_collect(self->len));
    if (self->second_buffer == nullptr) {
        common_hal_audiomixer_mixer_deinit(self);
        m_malloc_fail(self->len);
    }
    vx_obj_t items[255];
    for (uint8_t i = 0; i < voice_count; i++) {
        audiomixer_mixervoice_obj_t *voice = vx_obj_malloc(audiomixer_mixervoice_obj_t, &audiomixer_mixervoice_type);
        voice->parent = self;
        common_hal_audiomixer_mixervoice_construct(voice);
        self->voice[i] = voice;
        items[i] = VX_OBJ_FROM_PTR(voice);
    }
    self->voice_tuple = vx_obj_new_tuple(voice_count, items);
}

void common_hal_audiomixer_mixer_deinit(audiomixer_mixer_obj_t *self) {
    audiosample_mark_deinit(&self->base);
    self->first_buffer = nullptr;
    self->second_buffer = nullptr;
}

bool common_hal_audiomixer_mixer_deinited(audiomixer_mixer_obj_t *self) {
    return self->first_buffer == nullptr;
}

bool common_hal_audiomixer_mixer_get_playing(audiomixer_mixer_obj_t *self) {
    for (uint8_t i = 0; i < self->voice_count; i++) {
        if (common_hal_audiomixer_mixervoice_get_playing(self->voice[i])) {
            return true;
        }
    }
    return false;
}

// The gains of one step and the zero-crossing rule for changing them: while
// the new gains differ from those in use, the change waits as long as both
// halves of each word are non-zero and keep the signs of the word before;
// a zero half or a change of sign brings the new gains in at that word.
struct gain_change_t {
    int32_t lo, hi;  // in use
    int32_t new_lo, new_hi;
    bool pending;
    bool have_last;
    uint32_t last;
};

static inline void gain_check(gain_change_t *g, uint32_t w) {
    int16_t lo = (int16_t)w, hi = (int16_t)(w >> 16);
    if (lo == 0 || hi == 0 ||
        (g->have_last && (((lo ^ (int16_t)g->last) < 0) || ((hi ^ (int16_t)(g->last >> 16)) < 0)))) {
        g->lo = g->new_lo;
        g->hi = g->new_hi;
        g->pending = false;
        return;
    }
    g->have_last = true;
    g->last = w;
}

// m output words of one voice step, from the source bytes at src into out.
// BITS16: 16-bit data (else 8-bit); SIGNED: the source's samples are signed;
// MONO_TO_STEREO: each source sample fills both halves; ADD: add to what
// earlier voices wrote rather than store.
template <bool BITS16, bool SIGNED, bool MONO_TO_STEREO, bool ADD>
static void mix_step(const uint8_t *src, uint32_t *out, uint32_t m, gain_change_t *g) {
    const uint32_t flip = SIGNED ? 0 : 0x80008000u;
    // Units: the 32-bit values with two 16-bit halves that are scaled; a
    // 16-bit word is one, an 8-bit word two.
    const uint32_t units = BITS16 ? m : 2 * m;
    uint16_t *out16 = reinterpret_cast<uint16_t *>(out);
    for (uint32_t k = 0; k < units; k++) {
        uint32_t w;
        if (BITS16) {
            if (MONO_TO_STEREO) {
                uint32_t s = load16(src + 2 * k);
                w = s | (s << 16);
            } else {
                w = load32(src + 4 * k);
            }
        } else if (MONO_TO_STEREO) {
            uint32_t b = src[k];
            w = unpack8(b | (b << 8));
        } else {
            w = unpack8(load16(src + 2 * k));
        }
        w ^= flip;
        if (VX_UNLIKELY(g->pending)) {
            gain_check(g, w);
        }
        w = mult16(w, g->lo, g->hi);
        if (BITS16) {
            out[k] = ADD ? add16(out[k], w) : w;
        } else {
            out16[k] = pack8(ADD ? add16(unpack8(out16[k]), w) : w);
        }
    }
}

typedef void (*mix_step_fun)(const uint8_t *src, uint32_t *out, uint32_t m, gain_change_t *g);

template <bool BITS16, bool SIGNED, bool MONO_TO_STEREO>
static mix_step_fun pick_add(bool add) {
    return add ? mix_step<BITS16, SIGNED, MONO_TO_STEREO, true> : mix_step<BITS16, SIGNED, MONO_TO_STEREO, false>;
}

static mix_step_fun pick_step(bool bits16, bool is_signed, bool mono_to_stereo, bool add) {
    if (bits16) {
        if (is_signed) {
            return mono_to_stereo ? pick_add<true, true, true>(add) : pick_add<true, true, false>(add);
        }
        return mono_to_stereo ? pick_add<true, false, true>(add) : pick_add<true, false, false>(add);
    }
    if (is_signed) {
        return mono_to_stereo ? pick_add<false, true, true>(add) : pick_add<false, true, false>(add);
    }
    return mono_to_stereo ? pick_add<false, false, true>(add) : pick_add<false, false, false>(add);
}

#define ALMOST_ONE (32767.0f / 32768.0f)

// The Q15 gains of the voice's level and panning now: (left or low half,
// right or high half).
static void voice_gains(audiomixer_mixervoice_obj_t *voice, int32_t *lo, int32_t *hi) {
    int32_t level = (int32_t)(synthio_block_slot_get_limited(&voice->level, 0, 1) * 32768);
    if (voice->parent->base.channel_count == 2) {
        int32_t pan = synthio_block_slot_get_scaled(&voice->panning, -ALMOST_ONE, ALMOST_ONE);
        // Positive panning attenuates the left channel.
        *hi = (level * (pan < 0 ? pan + 32767 : 32768)) >> 15;
        *lo = (level * (pan < 0 ? 32768 : 32767 - pan)) >> 15;
    } else {
        *lo = *hi = level;
    }
}

// Mixes one voice into the n words of out: the first voice stores (and
// zeroes what its source did not fill), later ones add.
static void mix_voice(audiomixer_mixer_obj_t *self, audiomixer_mixervoice_obj_t *voice, uint32_t *out, uint32_t n,
                      bool first) {
    const audiosample_base_t *src = audiosample_base(voice->sample);
    const bool mono_to_stereo = self->base.channel_count == 2 && src->channel_count == 1;
    const bool bits16 = self->base.bits_per_sample == 16;
    mix_step_fun step = pick_step(bits16, src->samples_signed != 0, mono_to_stereo, !first);
    uint32_t pos = 0;
    int empty_fetches = 0;
    while (pos < n) {
        uint32_t avail = mono_to_stereo ? voice->buffer_length / 2 : voice->buffer_length / 4;
        if (avail == 0) {
            if (!voice->more_data) {
                // A looping source that played nothing since its last rewind
                // would loop here for ever: it ends instead.
                if (!voice->loop || voice->looped_empty) {
                    common_hal_audiomixer_mixervoice_stop(voice);
                    break;
                }
                audiosample_reset_buffer(voice->sample, false, 0);
                voice->looped_empty = true;
            }
            if (!voice_fetch(voice)) {
                break;
            }
            if (voice->buffer_length == 0 && voice->more_data && ++empty_fetches >= MIXER_EMPTY_FETCH_LIMIT) {
                break;
            }
            continue;
        }
        empty_fetches = 0;
        uint32_t m = n - pos;
        uint32_t most = (uint32_t)self->base.channel_count * SYNTHIO_MAX_DUR;
        if (m > most) {
            m = most;
        }
        if (m > avail) {
            m = avail;
        }
        shared_bindings_synthio_lfo_tick(self->base.sample_rate, (uint16_t)(m / self->base.channel_count));
        gain_change_t g;
        voice_gains(voice, &g.new_lo, &g.new_hi);
        g.lo = voice->active_lo_level;
        g.hi = voice->active_hi_level;
        g.pending = g.lo != g.new_lo || g.hi != g.new_hi;
        g.have_last = false;
        g.last = 0;
        step(voice->remaining_buffer, out + pos, m, &g);
        voice->active_lo_level = g.new_lo;
        voice->active_hi_level = g.new_hi;
        uint32_t used = mono_to_stereo ? 2 * m : 4 * m;
        voice->remaining_buffer += used;
        voice->buffer_length -= used;
        voice->looped_empty = false;
        pos += m;
    }
    if (first && pos < n) {
        memset(out + pos, 0, (n - pos) * 4);
    }
}

static void mixer_mix(audiomixer_mixer_obj_t *self, uint32_t *out) {
    const uint32_t n = self->len / 4;
    bool written = false;
    for (uint8_t i = 0; i < self->voice_count; i++) {
        audiomixer_mixervoice_obj_t *voice = self->voice[i];
        if (voice->sample == VX_OBJ_NULL) {
            continue;
        }
        mix_voice(self, voice, out, n, !written);
        written = true;
    }
    if (!written) {
        memset(out, 0, n * 4);
    }
    if (!self->base.samples_signed) {
        const uint32_t flip = self->base.bits_per_sample == 16 ? 0x80008000u : 0x80808080u;
        for (uint32_t k = 0; k < n; k++) {
            out[k] ^= flip;
        }
    }
}

static void mixer_reset_buffer(vx_obj_t self_in, bool single_channel_output, uint8_t channel) {
    audiomixer_mixer_obj_t *self = VX_OBJ_TO_PTR<audiomixer_mixer_obj_t>(self_in);
    for (uint8_t i = 0; i < self->voice_count; i++) {
        audiomixer_mixervoice_obj_t *voice = self->voice[i];
        if (voice->sample != VX_OBJ_NULL) {
            audiosample_reset_buffer(voice->sample, false, 0);
            voice->looped_empty = true;
            voice_fetch(voice);
        }
    }
}

// As a WAV file's buffers: each buffer is mixed once and served to a left
// and a right consumer.
static audioio_get_buffer_result_t mixer_get_buffer(vx_obj_t self_in, bool single_channel_output, uint8_t channel,
                                                    uint8_t **buffer, uint32_t *buffer_length) {
    audiomixer_mixer_obj_t *self = VX_OBJ_TO_PTR<audiomixer_mixer_obj_t>(self_in);
    if (!single_channel_output) {
        channel = 0;
    }
    uint32_t *count = channel == 1 ? &self->right_read_count : &self->left_read_count;
    if (self->read_count == *count) {
        uint32_t *out = self->use_first_buffer ? self->first_buffer : self->second_buffer;
        self->use_first_buffer = !self->use_first_buffer;
        mixer_mix(self, out);
        self->read_count++;
    }
    uint8_t *out = reinterpret_cast<uint8_t *>(self->use_first_buffer ? self->second_buffer : self->first_buffer);
    (*count)++;
    if (channel == 1) {
        out += self->base.bits_per_sample / 8;
    }
    *buffer = out;
    *buffer_length = self->len;
    return GET_BUFFER_MORE_DATA;
}

const audiosample_p_t audiomixer_mixer_proto = {VX_QSTR_protocol_audiosample, mixer_reset_buffer, mixer_get_buffer};
