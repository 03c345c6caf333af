// audiodelays.Flanger: a short delay swept by a triangle oscillator between a
// least and a greatest delay, with feedback, in integer arithmetic.
#pragma once

#include "shared-module/audiodelays/effect.h"

struct audiodelays_flanger_obj_t {
    audiodelays_effect_t effect;
    synthio_block_slot_t min_delay_ms;
    synthio_block_slot_t rate;  // Hz
    synthio_block_slot_t depth;
    synthio_block_slot_t feedback;
    synthio_block_slot_t mix;
    uint32_t max_delay_ms;
    vx_float_t sample_ms;
    bool invert;
    int16_t *delay_buffer;  // a line of delay_buffer_frames per channel, the right after the left
    uint32_t delay_buffer_frames;
    uint32_t delay_buffer_pos[2];
    uint32_t lfo_phase[2];
    uint32_t lfo_phase_inc;
};

extern const vx_obj_type_t audiodelays_flanger_type;

void common_hal_audiodelays_flanger_construct(audiodelays_flanger_obj_t *self, uint32_t max_delay_ms,
                                              vx_obj_t min_delay_ms, vx_obj_t rate, vx_obj_t depth,
                                              vx_obj_t feedback, vx_obj_t mix, bool invert, uint32_t buffer_size,
                                              uint8_t bits_per_sample, bool samples_signed, uint8_t channel_count,
                                              uint32_t sample_rate);
// Channel 0's triangle now, 0..1.
vx_float_t common_hal_audiodelays_flanger_get_lfo_value(audiodelays_flanger_obj_t *self);
