// property: a getter, setter and deleter read and called by attribute access.
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"

// Keeps three functions in the proxy array of a property object: getter at 0, setter at 1, deleter
// at 2. The constructor fills them from its arguments, while getter(), setter() and deleter()
// leave the object alone and return a changed copy, so they can be chained as decorators. Nothing
// here calls the functions; vx_obj_property_get hands out the array for that.
enum { ARG_fget, ARG_fset, ARG_fdel, ARG_doc };

// Entries stand in the order of the ARG_ indices used to read the parsed values. A function left
// out is stored as None, not as null.
static const vx_arg_t property_args[] = {
    {VX_QSTR_fget, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    {VX_QSTR_fset, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    {VX_QSTR_fdel, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    {VX_QSTR_doc, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
};

static vx_obj_t property_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_val_t vals[VX_ARRAY_SIZE(property_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, args, VX_ARRAY_SIZE(property_args), property_args, vals);
    vx_obj_property_t *o = vx_obj_malloc(vx_obj_property_t, type);
    o->proxy[0] = vals[ARG_fget].u_obj;
    o->proxy[1] = vals[ARG_fset].u_obj;
    o->proxy[2] = vals[ARG_fdel].u_obj;
    // The doc string is accepted and dropped.
    return VX_OBJ_FROM_PTR(o);
}

// A copy of the property with one of its functions replaced.
static vx_obj_t property_with(vx_obj_t self_in, int which, vx_obj_t fn) {
    vx_obj_property_t *p2 = vx_obj_malloc(vx_obj_property_t, &vx_type_property);
    *p2 = *VX_OBJ_TO_PTR<vx_obj_property_t>(self_in);
    // Must follow the structure copy, which would overwrite the new function. That copy also
    // brings the type of the source object with it.
    p2->proxy[which] = fn;
    return VX_OBJ_FROM_PTR(p2);
}

static vx_obj_t property_getter(vx_obj_t self_in, vx_obj_t getter) {
    return property_with(self_in, 0, getter);
}
static VX_DEFINE_CONST_FUN_OBJ_2(property_getter_obj, property_getter);

static vx_obj_t property_setter(vx_obj_t self_in, vx_obj_t setter) {
    return property_with(self_in, 1, setter);
}
static VX_DEFINE_CONST_FUN_OBJ_2(property_setter_obj, property_setter);

static vx_obj_t property_deleter(vx_obj_t self_in, vx_obj_t deleter) {
    return property_with(self_in, 2, deleter);
}
static VX_DEFINE_CONST_FUN_OBJ_2(property_deleter_obj, property_deleter);

static const vx_rom_map_elem_t property_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_getter), VX_ROM_PTR(&property_getter_obj)},
    {VX_ROM_QSTR(VX_QSTR_setter), VX_ROM_PTR(&property_setter_obj)},
    {VX_ROM_QSTR(VX_QSTR_deleter), VX_ROM_PTR(&property_deleter_obj)},
};
static VX_DEFINE_CONST_DICT(property_locals_dict, property_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(vx_type_property, VX_QSTR_property, 0,
    vx_slot_make_new(property_make_new),
    vx_slot_locals_dict(&property_locals_dict));

// Returns a pointer into the object, not a copy. self_in must already be known to be a property.
const vx_obj_t *vx_obj_property_get(vx_obj_t self_in) {
    return VX_OBJ_TO_PTR<vx_obj_property_t>(self_in)->proxy;
}
