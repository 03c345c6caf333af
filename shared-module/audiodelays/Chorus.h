// audiodelays.Chorus: the input mixed with several copies of itself read at
// even steps back through a short delay ring.
#pragma once

#include "shared-module/audiodelays/effect.h"

// Voices beyond this many are not heard apart and only cost reads per sample.
#define AUDIODELAYS_CHORUS_MAX_VOICES 64

struct audiodelays_chorus_obj_t {
    audiodelays_effect_t effect;
    uint32_t max_delay_ms;
    synthio_block_slot_t delay_ms;
    vx_float_t current_delay_ms;
    vx_float_t sample_ms;
    synthio_block_slot_t voices;
    synthio_block_slot_t mix;
    int16_t *chorus_buffer;  // interleaved ring of ring_len samples
    uint32_t chorus_buffer_len;  // bytes of the delay in use
    uint32_t max_chorus_buffer_len;  // bytes of the ring
    uint32_t ring_len;  // samples, whole frames
    uint32_t chorus_buffer_pos;  // samples
};

extern const vx_obj_type_t audiodelays_chorus_type;

void common_hal_audiodelays_chorus_construct(audiodelays_chorus_obj_t *self, uint32_t max_delay_ms,
                                             vx_obj_t delay_ms, vx_obj_t voices, vx_obj_t mix, uint32_t buffer_size,
                                             uint8_t bits_per_sample, bool samples_signed, uint8_t channel_count,
                                             uint32_t sample_rate);
void common_hal_audiodelays_chorus_set_delay_ms(audiodelays_chorus_obj_t *self, vx_obj_t delay_ms);
