// Read-only property records for native types: a getter, and optionally a
// setter, as constant data beside the type's method table. A type with
// properties declares TYPE_FLAG_ACCESSOR_HOOKS.
#pragma once

#include "py/objfun.h"
#include "py/objtype.h"

// `name` is a property whose getter is the one-argument function `getter`.
#define VX_PROPERTY_GETTER(name, getter)                                     \
    static VX_DEFINE_CONST_FUN_OBJ_1(name##_get_fun, getter);                \
    static const vx_obj_property_t name = {                                   \
        {&vx_type_property}, {VX_ROM_PTR(&name##_get_fun), vx_const_none, vx_const_none}}

// The same with the two-argument setter `setter`.
#define VX_PROPERTY_GETSET(name, getter, setter)                             \
    static VX_DEFINE_CONST_FUN_OBJ_1(name##_get_fun, getter);                \
    static VX_DEFINE_CONST_FUN_OBJ_2(name##_set_fun, setter);                \
    static const vx_obj_property_t name = {                                   \
        {&vx_type_property}, {VX_ROM_PTR(&name##_get_fun), VX_ROM_PTR(&name##_set_fun), vx_const_none}}
