// synthio.Note: frequencies in 16.16, the note's envelope made for the rate
// it plays at, and the per-block step of panning, amplitude and bends.
#include "shared-module/synthio/Note.h"

#include <cmath>

#include "py/runtime.h"

// Setters keep the Python values beside the forms the renderer reads: 16.16 integers for
// frequencies and buffer descriptions for waveforms. The envelope steps depend on the sample rate,
// so they are worked out once synthio_note_start has supplied one; after that a new envelope takes
// effect at once. For a block, synthio_note_step then turns the block slots into left and right
// gains and bent frequencies.
static int32_t scale_frequency(vx_float_t value) {
    return (int32_t)lroundf(value * 65536);
}

void common_hal_synthio_note_set_frequency(synthio_note_obj_t *self, vx_float_t value) {
    self->frequency = value;
    self->frequency_scaled = scale_frequency(value);
}

void common_hal_synthio_note_set_ring_frequency(synthio_note_obj_t *self, vx_float_t value) {
    self->ring_frequency = value;
    self->ring_frequency_scaled = scale_frequency(value);
}

void common_hal_synthio_note_set_envelope(synthio_note_obj_t *self, vx_obj_t envelope_in) {
    // Validate first, so that a wrong type leaves the old envelope in place.
    synthio_synth_parse_envelope(envelope_in);
    self->envelope_obj = envelope_in;
    if (self->sample_rate != 0) {
        synthio_envelope_definition_set(&self->envelope_def, envelope_in, (uint32_t)self->sample_rate);
    }
}

void common_hal_synthio_note_set_waveform(synthio_note_obj_t *self, vx_obj_t waveform_in) {
    if (waveform_in == vx_const_none) {
        // A null buffer makes plan_voice fall back to the synth's waveform; parsing None here
        // would select the square wave instead.
        self->waveform_buf = {nullptr, 0, 0};
    } else {
        synthio_synth_parse_waveform(&self->waveform_buf, waveform_in);
    }
    self->waveform_obj = waveform_in;
}

void common_hal_synthio_note_set_ring_waveform(synthio_note_obj_t *self, vx_obj_t waveform_in) {
    if (waveform_in == vx_const_none) {
        self->ring_waveform_buf = {nullptr, 0, 0};
    } else {
        synthio_synth_parse_waveform(&self->ring_waveform_buf, waveform_in);
    }
    self->ring_waveform_obj = waveform_in;
}

void synthio_note_start(synthio_note_obj_t *self, int32_t sample_rate) {
    if (self->sample_rate != sample_rate) {
        self->sample_rate = sample_rate;
        synthio_envelope_definition_set(&self->envelope_def, self->envelope_obj, (uint32_t)sample_rate);
    }
    synthio_biquad_filter_reset(&self->filter_state);
}

#define ALMOST_ONE (32767.0f / 32768.0f)

uint32_t synthio_note_step(synthio_note_obj_t *self, int32_t sample_rate, int16_t samples, int32_t loudness[2]) {
    int32_t pan = synthio_block_slot_get_scaled(&self->panning, -ALMOST_ONE, ALMOST_ONE);
    int32_t amplitude = synthio_block_slot_get_scaled(&self->amplitude, -ALMOST_ONE, ALMOST_ONE);
    // Positive panning attenuates the left side, negative the right.
    int32_t left = pan >= 0 ? 32767 - pan : 32768;
    int32_t right = pan >= 0 ? 32768 : 32767 + pan;
    // 32768 is unity gain. With pan 16384 and amplitude 32767, left goes from 16383 to 16382 and
    // right from 32768 to 32767, so the left side plays at half level.
    left = (left * amplitude) >> 15;
    right = (right * amplitude) >> 15;
    loudness[0] = (loudness[0] * left) >> 15;
    loudness[1] = (loudness[1] * right) >> 15;
    // With no ring frequency the bent value goes stale, which is harmless because plan_voice tests
    // ring_frequency_scaled before reading it.
    if (self->ring_frequency_scaled != 0) {
        self->ring_frequency_bent =
            synthio_pitch_bend(self->ring_frequency_scaled, synthio_block_slot_get_scaled(&self->ring_bend, -12, 12));
    }
    return (uint32_t)synthio_pitch_bend(self->frequency_scaled, synthio_block_slot_get_scaled(&self->bend, -12, 12));
}
