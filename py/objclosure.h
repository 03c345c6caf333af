// Closures (a function with the cells it captured) and cells (one captured
// variable, shared by the scope that binds it and the inner functions).
#pragma once

#include "py/obj.h"

struct vx_obj_closure_t {
    vx_obj_base_t base;
    vx_obj_t fun;
    size_t n_closed;
    vx_obj_t closed[];
};

// obj is the current value, or VX_OBJ_NULL while the variable is unbound.
struct vx_obj_cell_t {
    vx_obj_base_t base;
    vx_obj_t obj;
};

extern const vx_obj_type_t vx_type_closure;
extern const vx_obj_type_t vx_type_cell;

vx_obj_t vx_obj_new_closure(vx_obj_t fun, size_t n_closed, const vx_obj_t *closed);
vx_obj_t vx_obj_new_cell(vx_obj_t obj);
