// The per-note biquad filter's state (the filter itself is a block type of
// its own; a note without one leaves its samples as they are).
#pragma once

#include <cstdint>

struct biquad_filter_state {
    int32_t x[2];  // the last two inputs
    int32_t y[2];  // the last two outputs
};

inline void synthio_biquad_filter_reset(biquad_filter_state *st) {
    st->x[0] = st->x[1] = st->y[0] = st->y[1] = 0;
}
