// The synthio module: its types, the Envelope record, the EnvelopeState
// members and the note-number helpers.
#pragma once

#include "py/obj.h"
#include "shared-module/synthio/__init__.h"

extern const vx_obj_module_t synthio_module;
// Envelope: a named tuple of attack_time, decay_time, release_time,
// attack_level, sustain_level.
extern const vx_obj_type_t synthio_envelope_type;
extern const vx_obj_type_t synthio_envelope_state_type;

// The EnvelopeState member of a state.
vx_obj_t synthio_envelope_state_obj(envelope_state_e state);
