// synthio.Note: one note's frequency, envelope, waveform, panning, amplitude,
// bends and ring modulation.
#pragma once

#include "shared-module/synthio/Biquad.h"
#include "shared-module/synthio/__init__.h"

struct synthio_note_obj_t {
    vx_obj_base_t base;
    synthio_block_slot_t panning;
    synthio_block_slot_t bend;
    synthio_block_slot_t amplitude;
    synthio_block_slot_t ring_bend;
    vx_float_t frequency;
    vx_float_t ring_frequency;
    vx_obj_t waveform_obj;
    vx_obj_t envelope_obj;
    vx_obj_t ring_waveform_obj;
    vx_obj_t filter_obj;
    biquad_filter_state filter_state;
    int32_t sample_rate;  // the rate envelope_def was made for; 0: never played
    int32_t frequency_scaled;  // 16.16
    int32_t ring_frequency_scaled;
    int32_t ring_frequency_bent;
    vx_buffer_info_t waveform_buf;  // buf null: none
    vx_buffer_info_t ring_waveform_buf;
    synthio_block_slot_t waveform_loop_start;
    synthio_block_slot_t waveform_loop_end;
    synthio_block_slot_t ring_waveform_loop_start;
    synthio_block_slot_t ring_waveform_loop_end;
    synthio_envelope_definition_t envelope_def;
};

extern const vx_obj_type_t synthio_note_type;

void common_hal_synthio_note_set_frequency(synthio_note_obj_t *self, vx_float_t value);
void common_hal_synthio_note_set_ring_frequency(synthio_note_obj_t *self, vx_float_t value);
void common_hal_synthio_note_set_envelope(synthio_note_obj_t *self, vx_obj_t envelope_in);
void common_hal_synthio_note_set_waveform(synthio_note_obj_t *self, vx_obj_t waveform_in);
void common_hal_synthio_note_set_ring_waveform(synthio_note_obj_t *self, vx_obj_t waveform_in);

// Before a press: the envelope made for this rate, the filter reset.
void synthio_note_start(synthio_note_obj_t *self, int32_t sample_rate);
// Applies panning and amplitude to loudness (left, right) and returns the
// bent 16.16 frequency; updates the bent ring frequency.
uint32_t synthio_note_step(synthio_note_obj_t *self, int32_t sample_rate, int16_t samples, int32_t loudness[2]);
