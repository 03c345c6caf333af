// Tuples with named fields: the types made by collections.namedtuple, and
// attribute tuples (the records some system functions return).
#pragma once

#include "py/obj.h"
#include "py/objfun.h"

// Slots of a namedtuple type record, packed after its header.
#define VX_NAMEDTUPLE_N_SLOTS (9)

// A namedtuple type: the type record with its slots, then the field names.
struct vx_obj_namedtuple_type_t {
    vx_obj_full_type_t<VX_NAMEDTUPLE_N_SLOTS> type;
    size_t n_fields;
    qstr fields[];
};

// Index of name among the fields, or -1.
vx_int_t vx_obj_namedtuple_find_field(const vx_obj_namedtuple_type_t *type, qstr name);
// A new namedtuple type with the given field names.
vx_obj_t vx_obj_new_namedtuple_type(qstr name, size_t n_fields, const qstr *fields);
extern const vx_obj_fun_builtin_fixed_t vx_collections_namedtuple_obj;
// The empty method table of named-field tuples, whose lookups go on to tuple.
extern const vx_obj_dict_t vx_namedtuple_locals_dict;

// Attribute tuples: a tuple whose item array is followed by one more word,
// the address of the array of its field names (usually read-only data).
extern const vx_obj_type_t vx_type_attrtuple;
vx_obj_t vx_obj_new_attrtuple(const qstr *fields, size_t n, const vx_obj_t *items);
void vx_obj_attrtuple_print_helper(const vx_print_t *print, const qstr *fields, vx_obj_tuple_t *o);
void vx_obj_attrtuple_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest);
