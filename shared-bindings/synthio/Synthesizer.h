// synthio.Synthesizer: the type record.
#pragma once

#include "py/obj.h"

extern const vx_obj_type_t synthio_synthesizer_type;
