// displayio.Colorspace: the input colour formats as constant members.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/colorspace.h"

struct displayio_colorspace_obj_t {
    vx_obj_base_t base;
    uint8_t value;
    uint16_t name;
};

extern const vx_obj_type_t displayio_colorspace_type;
extern const displayio_colorspace_obj_t displayio_colorspace_RGB888_obj;

// The format a member stands for; anything else raises the type error
// naming `arg_name`.
displayio_colorspace_t displayio_colorspace_from_obj(vx_obj_t obj, qstr arg_name);
