// audiocore.RawSample: the type record.
#pragma once

#include "py/obj.h"

extern const vx_obj_type_t audioio_rawsample_type;
