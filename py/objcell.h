// Cells: the boxes that closures share a variable through.
#pragma once

#include "py/obj.h"

struct vx_obj_cell_t {
    vx_obj_base_t base;
    vx_obj_t obj;
};

extern const vx_obj_type_t vx_type_cell;

vx_obj_t vx_obj_new_cell(vx_obj_t obj);
VX_ALWAYS_INLINE vx_obj_t vx_obj_cell_get(vx_obj_t self_in) {
    return VX_OBJ_TO_PTR<vx_obj_cell_t>(self_in)->obj;
}
VX_ALWAYS_INLINE void vx_obj_cell_set(vx_obj_t self_in, vx_obj_t obj) {
    VX_OBJ_TO_PTR<vx_obj_cell_t>(self_in)->obj = obj;
}
