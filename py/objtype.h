// Classes, instances and the objects of the class machinery: bound methods,
// static and class methods, properties, super.
#pragma once

#include "py/obj.h"

struct vx_obj_bound_meth_t {
    vx_obj_base_t base;
    vx_obj_t meth;
    vx_obj_t self;
};

struct vx_obj_static_class_method_t {
    vx_obj_base_t base;
    vx_obj_t fun;
};

struct vx_obj_property_t {
    vx_obj_base_t base;
    vx_obj_t proxy[3]; // getter, setter, deleter
};

struct vx_obj_instance_t {
    vx_obj_base_t base;
    vx_map_t members;
    vx_obj_t subobj[];
};

// The record of a class defined in Python: the type record with its twelve
// slots, then what the lookups keep about the class.
struct vx_obj_class_record_t {
    vx_obj_type_t hdr;
    vx_slot_t slots[12];
    // Every class of the hierarchy (object aside) is defined in Python: a
    // class-level lookup reads only their dictionaries, so its answer can be
    // remembered (py/namecache.h).
    bool dicts_only;
    // Special methods found defined nowhere in the hierarchy (a bit per
    // name), known while the name cache's stamp equals absent_stamp.
    uint8_t absent;
    uint16_t absent_stamp;
    // A bit for every name ever stored in the attribute map of an instance
    // of this class (by vx_obj_member_name_bit): a name whose bit is clear
    // is in no instance's map, which a lookup then need not search.
    uint32_t member_names[2];
};

VX_ALWAYS_INLINE size_t vx_obj_member_name_bit(qstr attr) {
    return attr & 63;
}

// The entry of an instance's own attribute map holding `attr`, or null.
// `o` must be an instance of a class defined in Python.
VX_ALWAYS_INLINE vx_map_elem_t *vx_obj_instance_member(vx_obj_instance_t *o, qstr attr) {
    const vx_obj_class_record_t *cls = reinterpret_cast<const vx_obj_class_record_t *>(o->base.type);
    size_t bit = vx_obj_member_name_bit(attr);
    if (!(cls->member_names[bit >> 5] & (1u << (bit & 31)))) {
        return nullptr;
    }
    return vx_map_lookup(&o->members, VX_OBJ_NEW_QSTR(attr), VX_MAP_LOOKUP);
}

extern const vx_obj_type_t vx_type_bound_meth;
extern const vx_obj_type_t vx_type_staticmethod;
extern const vx_obj_type_t vx_type_classmethod;
extern const vx_obj_type_t vx_type_property;
extern const vx_obj_type_t vx_type_super;
extern const vx_obj_type_t vx_type_checked_fun;

vx_obj_t vx_obj_new_bound_meth(vx_obj_t meth, vx_obj_t self);
vx_obj_t vx_call_method_self_n_kw(vx_obj_t meth, vx_obj_t self, size_t n_args, size_t n_kw, const vx_obj_t *args);
vx_obj_t vx_obj_new_checked_fun(const vx_obj_type_t *type, vx_obj_t fun);
const vx_obj_t *vx_obj_property_get(vx_obj_t self_in);

vx_obj_t vx_obj_new_type(qstr name, vx_obj_t bases_tuple, vx_obj_t locals_dict);
vx_obj_t vx_obj_new_instance(const vx_obj_type_t *cls, const vx_obj_type_t **native_base);
vx_obj_t vx_obj_instance_make_new(const vx_obj_type_t *self, size_t n_args, size_t n_kw, const vx_obj_t *args);
void vx_obj_instance_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest);
vx_obj_t vx_obj_cast_to_native_base(vx_obj_t self_in, vx_obj_t native_type);
void vx_obj_assert_native_inited(vx_obj_t native_object);
vx_obj_t vx_obj_build_class(size_t n_args, const vx_obj_t *args);
bool vx_obj_is_subclass(vx_obj_t object, vx_obj_t classinfo);

// True when a class defined in Python (or a base) defines __call__.
bool vx_obj_instance_is_callable(vx_obj_t self_in);
