// The quadrature table and the detent count. Runs in interrupt context: one
// lookup and at most one position step per edge.
#include "shared-module/softencoder/State.h"

namespace {

// Indexed by old state << 2 | new state. A leading B (00 -> 10 -> 11 -> 01
// -> 00) counts up; no change and double changes count nothing.
constexpr int8_t transitions[16] = {
    0, -1, +1, 0,   // from 00
    +1, 0, 0, -1,   // from 01
    -1, 0, 0, +1,   // from 10
    0, +1, -1, 0,   // from 11
};

}  // namespace

void shared_module_softencoder_state_init(softencoder_state_t *self, uint8_t quiescent_state) {
    self->state = quiescent_state & 3;
    self->sub_count = 0;
    self->position = 0;
}

void shared_module_softencoder_state_update(softencoder_state_t *self, uint8_t new_state) {
    new_state &= 3;
    self->sub_count = (int8_t)(self->sub_count + transitions[(self->state << 2) | new_state]);
    self->state = new_state;
    if (self->sub_count >= self->divisor) {
        self->position++;
        self->sub_count = 0;
    } else if (self->sub_count <= -self->divisor) {
        self->position--;
        self->sub_count = 0;
    }
}
