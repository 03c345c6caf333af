// audiofilters.Phaser: the input through a chain of first-order all-pass
// stages with feedback, mixed back with the dry signal, in Q15 arithmetic.
#pragma once

#include "shared-module/audiodelays/effect.h"

struct audiofilters_phaser_obj_t {
    audiodelays_effect_t effect;
    synthio_block_slot_t frequency;
    synthio_block_slot_t feedback;
    synthio_block_slot_t mix;
    uint8_t stages;  // at least 1
    vx_float_t nyquist;  // sample rate / 2
    int16_t *allpass_buffer;  // `stages` states per channel
    int16_t *word_buffer;  // the last output per channel
};

extern const vx_obj_type_t audiofilters_phaser_type;

void common_hal_audiofilters_phaser_construct(audiofilters_phaser_obj_t *self, vx_obj_t frequency,
                                              vx_obj_t feedback, vx_obj_t mix, uint8_t stages, uint32_t buffer_size,
                                              uint8_t bits_per_sample, bool samples_signed, uint8_t channel_count,
                                              uint32_t sample_rate);
// 0 is taken as 1; the all-pass states start again at zero.
void common_hal_audiofilters_phaser_set_stages(audiofilters_phaser_obj_t *self, uint8_t stages);
