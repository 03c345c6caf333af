// msgpack.ExtType: an extension value, a type number and its data bytes.
#pragma once

#include "py/obj.h"

struct mod_msgpack_extype_obj_t {
    vx_obj_base_t base;
    int32_t code;
    vx_obj_t data;
};

extern const vx_obj_type_t mod_msgpack_exttype_type;

// A new ExtType; code is not range-checked (unpacked codes may be negative).
vx_obj_t mod_msgpack_exttype_new(int32_t code, vx_obj_t data);
