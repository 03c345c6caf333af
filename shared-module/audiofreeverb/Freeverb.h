// audiofreeverb.Freeverb: a reverberator of eight parallel low-pass comb
// filters and four all-pass filters in series per channel, in Q15 arithmetic,
// with a filter chain before and after.
#pragma once

#include "shared-module/audiodelays/effect.h"
#include "shared-module/audiofilters/filter_chain.h"

#define AUDIOFREEVERB_COMBS 8
#define AUDIOFREEVERB_ALLPASSES 4

struct audiofreeverb_freeverb_obj_t {
    audiodelays_effect_t effect;
    synthio_block_slot_t roomsize;
    synthio_block_slot_t damp;
    audiofilters_filter_chain_t pre_filter;
    audiofilters_filter_chain_t post_filter;
    synthio_block_slot_t mix;
    int16_t *memory;  // every delay line, one after another
    int32_t *lanes;  // a chunk's work: four lanes of 256 samples
    // Channel 0 uses entries 0-7 and 0-3, channel 1 entries 8-15 and 4-7.
    int16_t combbuffersizes[2 * AUDIOFREEVERB_COMBS];
    int16_t *combbuffers[2 * AUDIOFREEVERB_COMBS];
    int16_t combbufferindex[2 * AUDIOFREEVERB_COMBS];
    int16_t combfitlers[2 * AUDIOFREEVERB_COMBS];  // the combs' low-pass states
    int16_t allpassbuffersizes[2 * AUDIOFREEVERB_ALLPASSES];
    int16_t *allpassbuffers[2 * AUDIOFREEVERB_ALLPASSES];
    int16_t allpassbufferindex[2 * AUDIOFREEVERB_ALLPASSES];
};

extern const vx_obj_type_t audiofreeverb_freeverb_type;

void common_hal_audiofreeverb_freeverb_construct(audiofreeverb_freeverb_obj_t *self, vx_obj_t roomsize,
                                                 vx_obj_t damp, vx_obj_t pre_filter, vx_obj_t post_filter,
                                                 vx_obj_t mix, uint32_t buffer_size, uint8_t channel_count,
                                                 uint32_t sample_rate);
