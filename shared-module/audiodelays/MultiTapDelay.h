// audiodelays.MultiTapDelay: a feedback delay line read at several taps, each
// at its own position within the delay and its own level.
#pragma once

#include "shared-module/audiodelays/effect.h"

struct audiodelays_multi_tap_delay_obj_t {
    audiodelays_effect_t effect;
    uint32_t max_delay_ms;
    vx_float_t delay_ms;  // as given
    vx_float_t sample_ms;
    synthio_block_slot_t decay;
    synthio_block_slot_t mix;
    vx_float_t *tap_positions;  // 0..1 of the delay
    vx_float_t *tap_levels;  // 0..1
    uint32_t *tap_offsets;  // samples behind the write position
    size_t tap_len;
    int16_t *delay_buffer;  // a line per channel, the right one after the left
    uint32_t delay_buffer_len;  // bytes in use
    uint32_t max_delay_buffer_len;  // bytes
    uint32_t delay_buffer_pos;  // shared by the frame
};

extern const vx_obj_type_t audiodelays_multi_tap_delay_type;

void common_hal_audiodelays_multi_tap_delay_construct(audiodelays_multi_tap_delay_obj_t *self, uint32_t max_delay_ms,
                                                      vx_float_t delay_ms, vx_obj_t decay, vx_obj_t mix,
                                                      uint32_t buffer_size, uint8_t bits_per_sample,
                                                      bool samples_signed, uint8_t channel_count,
                                                      uint32_t sample_rate);
void common_hal_audiodelays_multi_tap_delay_set_delay_ms(audiodelays_multi_tap_delay_obj_t *self, vx_float_t delay_ms);
// n taps (positions and levels already checked) replace the taps; n = 0: none.
void common_hal_audiodelays_multi_tap_delay_set_taps(audiodelays_multi_tap_delay_obj_t *self,
                                                     const vx_float_t *positions, const vx_float_t *levels, size_t n);
