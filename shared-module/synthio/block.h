// Block inputs: a synthesizer parameter that is a constant number or a live
// block object evaluated at most once per rendered audio block.
//
// A type is a block if it offers the type protocol named synthio_block; its
// records start with synthio_block_base_t. The block clock advances once per
// rendered block, and a block read twice in the same block returns the value
// it computed first.
#pragma once

#include <cstdint>

#include "py/obj.h"

// One object word: a float (a constant) or a block object.
struct synthio_block_slot_t {
    vx_obj_t obj;
};

struct synthio_block_base_t {
    vx_obj_base_t base;
    uint8_t last_tick;  // the block clock when value was computed
    vx_float_t value;
};

struct synthio_block_proto_t {
    uint16_t name;  // VX_QSTR_synthio_block
    vx_float_t (*tick)(vx_obj_t block);
    // Restarts the block (phase 0); null for blocks without a phase.
    void (*retrigger)(vx_obj_t block);
};

// The block clock.
extern uint8_t synthio_global_tick;
extern vx_float_t synthio_global_rate_scale;  // seconds per block
extern vx_float_t synthio_global_W_scale;     // 2 pi / sample rate

// Advances the clock by one block of `samples` samples at sample_rate.
void shared_bindings_synthio_lfo_tick(uint32_t sample_rate, uint16_t samples);

// The block protocol of obj, or null when it is not a block.
const synthio_block_proto_t *synthio_block_get_proto(vx_obj_t obj);

// Stores a block as it is, None as 0.0 and anything convertible to a float as
// that float; anything else raises TypeError naming arg_name.
void synthio_block_assign_slot(vx_obj_t obj, synthio_block_slot_t *slot, qstr arg_name);
vx_float_t synthio_block_slot_get(const synthio_block_slot_t *slot);
vx_float_t synthio_block_slot_get_limited(const synthio_block_slot_t *slot, vx_float_t lo, vx_float_t hi);
// The limited value times 32768, rounded to the nearest integer.
int32_t synthio_block_slot_get_scaled(const synthio_block_slot_t *slot, vx_float_t lo, vx_float_t hi);
