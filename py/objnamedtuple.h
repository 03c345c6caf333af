// Tuples with named fields: the types made by collections.namedtuple, and
// attribute tuples (the records some system functions return).
#pragma once

#include "py/obj.h"
#include "py/objfun.h"
#include "py/objseq.h"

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

// The slot functions every namedtuple type shares.
vx_obj_t vx_obj_namedtuple_make_new(const vx_obj_type_t *type_in, size_t n_args, size_t n_kw, const vx_obj_t *args);
void vx_obj_namedtuple_print(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind);
void vx_obj_namedtuple_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest);
// An instance of a namedtuple type from its n field values.
vx_obj_t vx_obj_new_namedtuple(const vx_obj_type_t *type, size_t n, const vx_obj_t *items);
// The empty method table of named-field tuples, whose lookups go on to tuple.
extern const vx_obj_dict_t vx_namedtuple_locals_dict;

// Attribute tuples: a tuple whose item array is followed by one more word,
// the address of the array of its field names (usually read-only data).
extern const vx_obj_type_t vx_type_attrtuple;
vx_obj_t vx_obj_new_attrtuple(const qstr *fields, size_t n, const vx_obj_t *items);
void vx_obj_attrtuple_print_helper(const vx_print_t *print, const qstr *fields, vx_obj_tuple_t *o);
void vx_obj_attrtuple_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest);

// Read-only namedtuple types defined by native modules: the same layout as
// vx_obj_namedtuple_type_t with the field names in place, e.g.
//   VX_DEFINE_CONST_NAMEDTUPLE_TYPE(point_type, VX_QSTR_Point, VX_QSTR_x, VX_QSTR_y);
template <size_t N>
struct vx_rom_namedtuple_type_t {
    vx_obj_full_type_t<VX_NAMEDTUPLE_N_SLOTS> type;
    size_t n_fields;
    qstr fields[N];
};

template <typename... Q>
constexpr vx_rom_namedtuple_type_t<sizeof...(Q)> vx_namedtuple_type_build(uint16_t name, Q... fields) {
    vx_rom_namedtuple_type_t<sizeof...(Q)> t{};
    t.type = vx_type_build(name, TYPE_FLAG_EQ_ANY_TYPE, vx_slot_make_new(vx_obj_namedtuple_make_new),
                           vx_slot_print(vx_obj_namedtuple_print), vx_slot_unary_op(vx_obj_tuple_unary_op),
                           vx_slot_binary_op(vx_obj_tuple_binary_op), vx_slot_attr(vx_obj_namedtuple_attr),
                           vx_slot_subscr(vx_obj_tuple_subscr), vx_slot_iter(vx_obj_tuple_getiter),
                           vx_slot_parent(&vx_type_tuple), vx_slot_locals_dict(&vx_namedtuple_locals_dict));
    t.n_fields = sizeof...(Q);
    const qstr list[] = {(qstr)fields...};
    for (size_t i = 0; i < sizeof...(Q); i++) {
        t.fields[i] = list[i];
    }
    return t;
}

#define VX_DEFINE_CONST_NAMEDTUPLE_TYPE(sym, name_q, ...)                                      \
    extern constinit const auto sym##_full = vx_namedtuple_type_build(name_q, __VA_ARGS__); \
    extern const vx_obj_type_t sym __attribute__((alias(#sym "_full")))
