// Filter chains: checking what the program gives, the states, the ticks.
#include "shared-module/audiofilters/filter_chain.h"

#include <cstring>

#include "py/misc.h"
#include "py/objseq.h"
#include "py/runtime.h"

// Turns the filter argument into a list of biquads with a state per stage and channel, and ticks,
// zeroes or drops them as one. Assignment finishes its checks and its allocation before it writes
// to the chain, so a TypeError leaves the previous chain whole. Resetting needs the same channel
// count as the assignment, because the chain does not store it.
void audiofilters_assign_filter_chain(audiofilters_filter_chain_t *chain, vx_obj_t value, uint8_t channel_count) {
    const vx_obj_t *objs;
    size_t len;
    if (value == vx_const_none) {
        objs = nullptr;
        len = 0;
    } else if (vx_obj_is_type(value, &synthio_biquad_type)) {
        // A null objs with len 1 marks a lone Biquad; its address is settled below, once the chain
        // holds it.
        objs = nullptr;
        len = 1;
    } else if (vx_obj_is_type(value, &vx_type_tuple)) {
        vx_obj_tuple_t *t = VX_OBJ_TO_PTR<vx_obj_tuple_t>(value);
        for (size_t i = 0; i < t->len; i++) {
            if (!vx_obj_is_type(t->items[i], &synthio_biquad_type)) {
                vx_raise_TypeError_varg(VX_ERROR_TEXT("%q in %q must be of type %q, not %q"), VX_QSTR_object,
                    VX_QSTR_filter, VX_QSTR_Biquad, (qstr)vx_obj_get_type(t->items[i])->name);
            }
        }
        objs = t->items;
        len = t->len;
    } else {
        vx_raise_TypeError_varg(VX_ERROR_TEXT("%q must be of type %q or %q, not %q"), VX_QSTR_filter, VX_QSTR_Biquad,
            VX_QSTR_tuple, (qstr)vx_obj_get_type(value)->name);
    }
    biquad_filter_state *states = nullptr;
    if (len > 0) {
        states = m_new(biquad_filter_state, len * channel_count);
        // m_new does not clear its memory, and a filter must start from silence. Three stages in
        // stereo make six states.
        memset(states, 0, len * channel_count * sizeof *states);
    }
    chain->obj = value;
    // For a lone Biquad objs points into the chain itself, so a chain copied by value would still
    // refer to the original. A tuple of one has a non-null objs and keeps using the tuple's items.
    chain->objs = len == 1 && objs == nullptr ? &chain->obj : objs;
    chain->objs_len = len;
    chain->states = states;
}

void audiofilters_clear_filter_chain(audiofilters_filter_chain_t *chain) {
    chain->obj = vx_const_none;
    chain->objs = nullptr;
    chain->objs_len = 0;
    chain->states = nullptr;
}

void audiofilters_tick_filter_chain(audiofilters_filter_chain_t *chain) {
    // A Biquad listed twice is ticked twice, but its two stages have separate states.
    for (size_t j = 0; j < chain->objs_len; j++) {
        common_hal_synthio_biquad_tick(VX_OBJ_TO_PTR<synthio_biquad_t>(chain->objs[j]));
    }
}

void audiofilters_reset_filter_chain(audiofilters_filter_chain_t *chain, uint8_t channel_count) {
    if (chain->states != nullptr) {
        memset(chain->states, 0, chain->objs_len * channel_count * sizeof *chain->states);
    }
}
