// The synthesis core shared by the synthesizer and MIDI tracks: up to 12
// voices of wavetable synthesis with 16.16 phase accumulators, envelopes,
// panning, bends and ring modulation, mixed with a soft knee into 16-bit PCM.
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "shared-module/audiocore/__init__.h"
#include "shared-module/synthio/block.h"

#define SYNTHIO_MAX_CHANNELS (12)
#define SYNTHIO_MAX_DUR (256)
#define SYNTHIO_WAVEFORM_SIZE (16384)
#define SYNTHIO_NO_CHANNEL (255)

enum envelope_state_e : uint8_t {
    SYNTHIO_ENVELOPE_STATE_ATTACK = 0,
    SYNTHIO_ENVELOPE_STATE_DECAY = 1,
    SYNTHIO_ENVELOPE_STATE_SUSTAIN = 2,
    SYNTHIO_ENVELOPE_STATE_RELEASE = 3,
};

// Steps are changes of level per 256 samples; levels are 0 to 32767.
struct synthio_envelope_definition_t {
    int16_t attack_step;
    int16_t decay_step;
    int16_t release_step;
    uint16_t attack_level;
    uint16_t sustain_level;
};

struct synthio_envelope_state_t {
    int16_t level;
    uint16_t substep;  // samples since the last step
    envelope_state_e state;
};

struct synthio_midi_span_t {
    uint32_t dur;  // samples to render before the next event
    vx_obj_t note_obj[SYNTHIO_MAX_CHANNELS];  // the note in each voice; None when free
};

struct synthio_synth_t {
    audiosample_base_t base;
    int16_t *buffers[2];
    uint16_t buffer_length;  // bytes in each buffer
    uint16_t last_buffer_length;
    uint8_t other_channel;  // channel still to be served from the last block
    uint8_t buffer_index;
    uint8_t other_buffer_index;
    vx_buffer_info_t waveform_bufinfo;
    synthio_envelope_definition_t global_envelope_definition;
    vx_obj_t waveform_obj;
    vx_obj_t filter_obj;
    vx_obj_t envelope_obj;
    synthio_midi_span_t span;
    uint32_t accum[SYNTHIO_MAX_CHANNELS];
    uint32_t ring_accum[SYNTHIO_MAX_CHANNELS];
    synthio_envelope_state_t envelope_state[SYNTHIO_MAX_CHANNELS];
    int16_t active_loudness[SYNTHIO_MAX_CHANNELS][2];
};

// The note-number frequency table (MIDI notes 120 to 131 in Hz) and the
// pitch-bend table 32768 * (2^(k/12) - 1), k = 0..12.
extern const uint16_t synthio_notes[12];
extern const uint16_t synthio_pitch_bend_table[13];

// The built-in square wave (-32768, 32767) for None; otherwise a buffer of
// typecode 'h' with 2 to 16384 samples, used in place.
void synthio_synth_parse_waveform(vx_buffer_info_t *bufinfo, vx_obj_t obj);
void synthio_synth_parse_envelope(vx_obj_t obj);

void synthio_synth_init(synthio_synth_t *synth, uint32_t sample_rate, int channel_count, vx_obj_t waveform_obj,
                        vx_obj_t envelope_obj);
void synthio_synth_deinit(synthio_synth_t *synth);
bool synthio_synth_deinited(const synthio_synth_t *synth);
void synthio_synth_envelope_set(synthio_synth_t *synth, vx_obj_t envelope_obj);
void synthio_synth_reset_buffer(synthio_synth_t *synth, bool single_channel_output, uint8_t channel);
// Renders up to 256 samples per channel (span.dur of them) and hands out
// the block; a second consumer asking for the other channel gets the same
// block again.
void synthio_synth_synthesize(synthio_synth_t *synth, uint8_t **buffer, uint32_t *buffer_length, uint8_t channel);

// Voices: the first one holding note (None: a free voice, else the quietest
// releasing one), or -1.
int synthio_span_find_channel_with_note(synthio_synth_t *synth, vx_obj_t note);
void synthio_span_change_note(synthio_synth_t *synth, vx_obj_t old_note, vx_obj_t new_note);
bool synthio_span_note_is_releasing(synthio_synth_t *synth, int chan);

void synthio_envelope_definition_set(synthio_envelope_definition_t *def, vx_obj_t obj, uint32_t sample_rate);
void synthio_envelope_state_init(synthio_envelope_state_t *state, const synthio_envelope_definition_t *def);
void synthio_envelope_state_step(synthio_envelope_state_t *state, const synthio_envelope_definition_t *def, size_t n);

// The soft knee of mix-downs: values within +-28000 pass; beyond, the excess
// is scaled by scale / 65536 (0x0FFFFFFF / (N * 32768 - 28000) keeps N
// full-scale inputs within 16 bits), truncated to 16 bits.
#define SYNTHIO_MIX_DOWN_KNEE 28000
static inline int16_t synthio_mix_down_sample(int32_t s, int32_t scale) {
    if (s < -SYNTHIO_MIX_DOWN_KNEE) {
        s = -SYNTHIO_MIX_DOWN_KNEE + (((s + SYNTHIO_MIX_DOWN_KNEE) * scale) >> 16);
    } else if (s > SYNTHIO_MIX_DOWN_KNEE) {
        s = SYNTHIO_MIX_DOWN_KNEE + (((s - SYNTHIO_MIX_DOWN_KNEE) * scale) >> 16);
    }
    return (int16_t)s;
}

// v divided by 2^shift (rounding toward zero), limited to -32768..32767.
static inline int16_t synthio_sat16(int32_t v, int shift) {
    v /= (int32_t)1 << shift;
    return (int16_t)(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}
static inline int16_t synthio_sat16_64(int64_t v, int shift) {
    v /= (int64_t)1 << shift;
    return (int16_t)(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// 16.16 frequency f bent by b octaves (1.15 fixed point).
uint32_t synthio_frequency_convert_scaled_to_dds(uint64_t frequency_scaled, int32_t dds_span, uint32_t sample_rate);
int32_t synthio_pitch_bend(int32_t f, int32_t bend);
