// The quadrature counting core shared by encoder front ends: transitions
// between level pairs (A << 1 | B) add to a sub-count, and a full detent's
// worth of them moves the position.
#pragma once

#include <cstdint>

struct softencoder_state_t {
    uint8_t state;      // last level pair
    int8_t sub_count;   // transitions since the last detent
    int8_t divisor;     // transitions per detent
    int32_t position;   // detents
};

void shared_module_softencoder_state_init(softencoder_state_t *self, uint8_t quiescent_state);
void shared_module_softencoder_state_update(softencoder_state_t *self, uint8_t new_state);
