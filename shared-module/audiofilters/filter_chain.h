// A chain of synthio.Biquad stages run one after another, with a filter
// state per stage and channel: the filter of Echo, audiofilters.Filter and
// the reverb's pre- and post-filters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "shared-module/synthio/Biquad.h"

struct audiofilters_filter_chain_t {
    vx_obj_t obj;  // what the program gave: None, a Biquad or a tuple of them
    const vx_obj_t *objs;  // the biquads: the tuple's items, or &obj
    size_t objs_len;
    biquad_filter_state *states;  // objs_len x channel_count; stage j, channel c at j * channel_count + c
};

// None clears the chain; a Biquad is one stage; a tuple must hold only
// Biquads. Anything else raises TypeError naming filter. The states start
// at zero.
void audiofilters_assign_filter_chain(audiofilters_filter_chain_t *chain, vx_obj_t value, uint8_t channel_count);
void audiofilters_clear_filter_chain(audiofilters_filter_chain_t *chain);
// Each stage's coefficients follow their inputs, once per chunk.
void audiofilters_tick_filter_chain(audiofilters_filter_chain_t *chain);
void audiofilters_reset_filter_chain(audiofilters_filter_chain_t *chain, uint8_t channel_count);

static inline const synthio_biquad_t *audiofilters_chain_stage(const audiofilters_filter_chain_t *chain, size_t j) {
    return VX_OBJ_TO_PTR<const synthio_biquad_t>(chain->objs[j]);
}

// value through every stage in order with that channel's states.
static inline int32_t audiofilters_process_filter_chain(audiofilters_filter_chain_t *chain, uint8_t channel_count,
                                                        uint8_t channel, int32_t value) {
    for (size_t j = 0; j < chain->objs_len; j++) {
        value = synthio_biquad_filter_sample(audiofilters_chain_stage(chain, j),
            &chain->states[j * channel_count + channel], value);
    }
    return value;
}
