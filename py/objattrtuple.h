// Tuples whose items can also be read as attributes (sys.implementation):
// the item after the last one points at the field names, one qstr each.
#pragma once

#include "py/obj.h"

extern const vx_obj_type_t vx_type_attrtuple;

// A read-only attribute tuple of N items, in read-only data.
template <size_t N>
struct vx_rom_attrtuple_t {
    vx_obj_base_t base;
    size_t len;
    vx_obj_t items[N + 1];
};

// A read-only plain tuple of N items.
template <size_t N>
struct vx_rom_tuple_t {
    vx_obj_base_t base;
    size_t len;
    vx_obj_t items[N];
};
