// The framework every audio effect is built on (audiodelays, audiofilters,
// audiofreeverb): an effect is a sample source that plays another source
// through itself.
//
// Each output buffer is filled by a pull loop over the input in chunks of at
// most 256 frames; every chunk advances the block clock once and the effect
// reads its parameters (constants or live blocks) once for the chunk. The
// effects compute on signed samples (8-bit formats as -128..127, 16-bit ones
// as -32768..32767); the framework converts from the input's format and to
// the effect's own, holding 8-bit results within their range. Two output
// buffers alternate, and a buffer is made once and served to a left and a
// right consumer in single-channel mode.
#pragma once

#include <cstdint>

#include "shared-module/audiocore/__init__.h"
#include "shared-module/synthio/__init__.h"

#define AUDIODELAYS_CHUNK_FRAMES 256

struct audiodelays_effect_t;

// Processes n interleaved samples (channel: the channel of the first) from
// in (null when there is no input) into out, reading the parameters first.
typedef void (*audiodelays_process_fun)(audiodelays_effect_t *self, const int16_t *in, int16_t *out, uint32_t n,
                                        uint8_t channel);
// Zeroes the effect's memories and filter states (reset_buffer); forgets
// them (deinit).
typedef void (*audiodelays_state_fun)(audiodelays_effect_t *self);

struct audiodelays_effect_ops_t {
    audiodelays_process_fun process;
    audiodelays_state_fun clear;
    audiodelays_state_fun forget;
};

// First in every effect object.
struct audiodelays_effect_t {
    audiosample_base_t base;
    const audiodelays_effect_ops_t *ops;
    uint8_t *buffer[2];  // buffer_len bytes each
    uint32_t buffer_len;  // bytes, whole frames
    // A chunk's input and output as signed samples when the formats need
    // converting (kept off the stack: effects may run deep in it).
    int16_t *work;
    uint8_t last_buf_idx;  // the buffer handed out last
    bool busy;  // filling a buffer (an effect reached again through its own input gets an error)
    bool loop;
    bool more_data;  // the input said more buffers follow
    const uint8_t *sample_remaining_buffer;  // into the input's current buffer
    uint32_t sample_buffer_length;  // samples left in it
    vx_obj_t sample;  // the input, or null
    uint32_t read_count;  // buffers made since the last reset
    uint32_t left_read_count;  // buffers served to each consumer
    uint32_t right_read_count;
};

extern const audiosample_p_t audiodelays_effect_proto;

// The header and the two output buffers. buffer_size is rounded down to whole
// frames (the binding checks it holds at least one).
void audiodelays_effect_init(audiodelays_effect_t *self, const audiodelays_effect_ops_t *ops, uint32_t buffer_size,
                             uint8_t bits_per_sample, bool samples_signed, uint8_t channel_count,
                             uint32_t sample_rate);
// size bytes of zeroed memory from the heap; when there is not enough the
// effect is deinitialised and MemoryError raised for that size.
void *audiodelays_effect_alloc(audiodelays_effect_t *self, size_t size);
void audiodelays_effect_deinit(audiodelays_effect_t *self);
bool audiodelays_effect_deinited(const audiodelays_effect_t *self);
// Raises the deinitialised error.
void audiodelays_effect_check(const audiodelays_effect_t *self);

// The input must match the effect's rate, channels, bits and signedness.
void audiodelays_effect_play(audiodelays_effect_t *self, vx_obj_t sample, bool loop);
void audiodelays_effect_stop(audiodelays_effect_t *self);
bool audiodelays_effect_playing(const audiodelays_effect_t *self);

// ---- Arithmetic the effects share ------------------------------------------------------

// The knee the effects mix two full-scale signals with.
#define AUDIODELAYS_KNEE_2 7151

// f truncated toward zero, within 0..max (not a number: 0).
static inline uint32_t audiodelays_float_to_uint(vx_float_t f, uint32_t max) {
    if (!(f > 0)) {
        return 0;
    }
    if (f >= (vx_float_t)max) {
        return max;
    }
    return (uint32_t)f;
}

// The dry/wet law: with m = 2 mix (mix within 0..1), the wet signal at
// min(m, 1) and the dry one at min(2 - m, 1), through the knee.
struct audiodelays_drywet_t {
    vx_float_t wet;
    vx_float_t dry;
};

static inline audiodelays_drywet_t audiodelays_drywet(vx_float_t mix) {
    vx_float_t m = 2 * mix;
    audiodelays_drywet_t g;
    g.wet = m < 1 ? m : 1;
    g.dry = 2 - m < 1 ? 2 - m : 1;
    return g;
}

static inline int16_t audiodelays_drywet_mix(audiodelays_drywet_t g, int32_t wet, int32_t dry) {
    return synthio_mix_down_sample((int32_t)(g.wet * (vx_float_t)wet + g.dry * (vx_float_t)dry), AUDIODELAYS_KNEE_2);
}

static inline int32_t audiodelays_clamp8(int32_t v) {
    return v < -128 ? -128 : (v > 127 ? 127 : v);
}

// (uint)(sample_rate / 1000 * ms) in single precision, held within 32 bits.
static inline uint32_t audiodelays_ms_to_frames(uint32_t sample_rate, vx_float_t ms) {
    return audiodelays_float_to_uint((vx_float_t)sample_rate / 1000.0f * ms, UINT32_MAX);
}

// max_delay_ms checked against lo..hi and against the sample rate: a delay
// memory needs at least one frame ("max_delay_ms must be >= N" otherwise).
uint32_t audiodelays_validate_max_delay(vx_int_t max_delay_ms, vx_int_t lo, vx_int_t hi, uint32_t sample_rate);
