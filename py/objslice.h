// Slice objects: what `a[i:j:k]` builds, also on the machine stack when the
// subscripted object can use it at once.
#pragma once

#include "py/obj.h"

struct vx_obj_slice_t {
    vx_obj_base_t base;
    vx_obj_t start;
    vx_obj_t stop;
    vx_obj_t step;
};

extern const vx_obj_type_t vx_type_slice;

vx_obj_t vx_obj_new_slice(vx_obj_t start, vx_obj_t stop, vx_obj_t step);
