// synthio.LFO: a wavetable low-frequency oscillator evaluated once per block.
#pragma once

#include "py/obj.h"
#include "shared-module/synthio/block.h"

struct synthio_lfo_obj_t {
    synthio_block_base_t base;
    bool once;
    bool interpolate;
    synthio_block_slot_t rate;  // Hz
    synthio_block_slot_t scale;
    synthio_block_slot_t offset;
    synthio_block_slot_t phase_offset;
    vx_float_t accum;  // the phase, 0..1, without the phase offset
    vx_obj_t waveform_obj;
    vx_buffer_info_t waveform_bufinfo;  // signed 16-bit samples
};

extern const vx_obj_type_t synthio_lfo_type;
extern const synthio_block_proto_t synthio_lfo_block_proto;

// None: the four-sample triangle 0, 32767, 0, -32767.
void common_hal_synthio_lfo_set_waveform(synthio_lfo_obj_t *self, vx_obj_t waveform);
// Evaluates the LFO once without moving its phase, so that value is valid.
void synthio_block_evaluate_at_rest(vx_obj_t block);
