// audiofilters.Filter: the input through a chain of synthio.Biquad stages,
// mixed with the dry signal.
#pragma once

#include "shared-module/audiodelays/effect.h"
#include "shared-module/audiofilters/filter_chain.h"

struct audiofilters_filter_obj_t {
    audiodelays_effect_t effect;
    audiofilters_filter_chain_t filter;
    synthio_block_slot_t mix;
    int32_t *filter_buffer;  // 256 work samples per channel, channel 1 at 256
};

extern const vx_obj_type_t audiofilters_filter_type;

void common_hal_audiofilters_filter_construct(audiofilters_filter_obj_t *self, vx_obj_t filter, vx_obj_t mix,
                                              uint32_t buffer_size, uint8_t bits_per_sample, bool samples_signed,
                                              uint8_t channel_count, uint32_t sample_rate);
