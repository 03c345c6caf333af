// Dictionaries, ordered dictionaries, their views, and sets over the maps.
#pragma once

#include "py/obj.h"

extern const vx_obj_type_t vx_type_ordereddict;
extern const vx_obj_type_t vx_type_dict_keys;
extern const vx_obj_type_t vx_type_dict_values;
extern const vx_obj_type_t vx_type_dict_items;

// The next live slot of a dictionary's map at or after *cur (advancing *cur
// past it), or null at the end.
vx_map_elem_t *vx_dict_iter_next(vx_obj_dict_t *dict, size_t *cur);
vx_obj_t vx_obj_dict_delete(vx_obj_t self_in, vx_obj_t key);
vx_obj_t vx_obj_dict_copy(vx_obj_t self_in);
size_t vx_obj_dict_len(vx_obj_t self_in);
vx_obj_t vx_obj_dict_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args);

struct vx_obj_set_t {
    vx_obj_base_t base;
    vx_set_t set;
};

extern const vx_obj_type_t vx_type_set;
extern const vx_obj_type_t vx_type_frozenset;

vx_obj_t vx_obj_new_set(size_t n_args, const vx_obj_t *items);
void vx_obj_set_store(vx_obj_t self_in, vx_obj_t item);
