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
