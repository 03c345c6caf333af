// Cells: one captured variable. Never visible to Python code, so the type has
// an empty name and no slots.
#include "py/objclosure.h"

vx_obj_t vx_obj_new_cell(vx_obj_t obj) {
    vx_obj_cell_t *o = vx_obj_malloc(vx_obj_cell_t, &vx_type_cell);
    o->obj = obj;
    return VX_OBJ_FROM_PTR(o);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_cell, VX_QSTR_, 0);
