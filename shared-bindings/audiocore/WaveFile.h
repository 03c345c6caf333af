// audiocore.WaveFile: the type record.
#pragma once

#include "py/obj.h"

extern const vx_obj_type_t audioio_wavefile_type;
