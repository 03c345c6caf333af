// Tuples and attribute tuples (py/objnamedtuple.h) laid out in read-only
// data, for module tables: an attribute tuple's item after the last one
// points at its field names.
#pragma once

#include "py/obj.h"
#include "py/objnamedtuple.h"

// A read-only attribute tuple of N items.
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
