// audiodelays.Echo: a feedback delay whose echoes decay, optionally through
// a filter chain, and whose delay memory can run at a speed that follows the
// delay time (freq_shift), so that changing the delay bends the echoes'
// pitch rather than clearing them.
#pragma once

#include "shared-module/audiodelays/effect.h"
#include "shared-module/audiofilters/filter_chain.h"

struct audiodelays_echo_obj_t {
    audiodelays_effect_t effect;
    uint32_t max_delay_ms;
    synthio_block_slot_t delay_ms;
    vx_float_t current_delay_ms;
    vx_float_t sample_ms;  // 1000 / sample rate
    synthio_block_slot_t decay;
    audiofilters_filter_chain_t filter;
    synthio_block_slot_t mix;
    bool freq_shift;
    int16_t *echo_buffer;  // a region per channel, left first
    uint32_t echo_buffer_len;  // bytes of each region in use
    uint32_t max_echo_buffer_len;  // bytes of the whole memory
    uint32_t echo_buffer_left_pos;  // samples, or 24.8 with freq_shift
    uint32_t echo_buffer_right_pos;
    uint32_t echo_buffer_rate;  // 24.8 step per sample with freq_shift
};

extern const vx_obj_type_t audiodelays_echo_type;

void common_hal_audiodelays_echo_construct(audiodelays_echo_obj_t *self, uint32_t max_delay_ms, vx_obj_t delay_ms,
                                           vx_obj_t decay, vx_obj_t filter, vx_obj_t mix, bool freq_shift,
                                           uint32_t buffer_size, uint8_t bits_per_sample, bool samples_signed,
                                           uint8_t channel_count, uint32_t sample_rate);
void common_hal_audiodelays_echo_set_delay_ms(audiodelays_echo_obj_t *self, vx_obj_t delay_ms);
void common_hal_audiodelays_echo_set_freq_shift(audiodelays_echo_obj_t *self, bool freq_shift);
