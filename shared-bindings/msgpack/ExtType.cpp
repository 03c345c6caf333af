// msgpack.ExtType(code, data): code 0..127, data any object (packing needs a
// buffer). Two ExtTypes are equal when their codes and data are.
#include "shared-bindings/msgpack/ExtType.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/vxprint.h"

// Implements msgpack.ExtType, a mutable pair of a type code and a data object. Construction from
// Python parses the arguments, checks the code and hands over to this function, which native
// callers can also use directly. The property getters and setters, the printer and the equality
// test all work on the same two fields. The range of the code is enforced in the Python
// constructor and in the code setter, not by the object itself.
vx_obj_t mod_msgpack_exttype_new(int32_t code, vx_obj_t data) {
    mod_msgpack_extype_obj_t *self = vx_obj_malloc(mod_msgpack_extype_obj_t, &mod_msgpack_exttype_type);
    self->code = code;
    self->data = data;
    return VX_OBJ_FROM_PTR(self);
}

static vx_obj_t exttype_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    enum { ARG_code, ARG_data };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_code, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_data, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // The check comes before the allocation, so a refused code creates no object. Both ends are
    // accepted: 0 and 127 pass, -1 and 128 do not.
    vx_int_t code = vx_arg_validate_int_range(args[ARG_code].u_int, 0, 127, VX_QSTR_code);
    return mod_msgpack_exttype_new(code, args[ARG_data].u_obj);
}

static void exttype_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    mod_msgpack_extype_obj_t *self = VX_OBJ_TO_PTR<mod_msgpack_extype_obj_t>(self_in);
    vx_printf(print, "ExtType(code=%d, data=", (int)self->code);
    // Data is printed in its repr form, so strings and bytes keep their quotes, as in
    // ExtType(code=5, data=b'ab').
    vx_obj_print_helper(print, self->data, PRINT_REPR);
    vx_print_str(print, ")");
}

static vx_obj_t exttype_binary_op(vx_binary_op_t op, vx_obj_t lhs, vx_obj_t rhs) {
    // Null reports the operation as not handled, which leaves the outcome to the runtime for other
    // operators and for other types on the right. The type test must also come before rhs is cast
    // below.
    if (op != VX_BINARY_OP_EQUAL || !vx_obj_is_type(rhs, &mod_msgpack_exttype_type)) {
        return VX_OBJ_NULL;
    }
    mod_msgpack_extype_obj_t *a = VX_OBJ_TO_PTR<mod_msgpack_extype_obj_t>(lhs);
    mod_msgpack_extype_obj_t *b = VX_OBJ_TO_PTR<mod_msgpack_extype_obj_t>(rhs);
    // Codes are compared first, so the data comparison, which may be costly, is skipped when they
    // differ.
    return vx_obj_new_bool(a->code == b->code && vx_obj_equal(a->data, b->data));
}

static vx_obj_t exttype_get_code(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(VX_OBJ_TO_PTR<mod_msgpack_extype_obj_t>(self_in)->code);
}
static VX_DEFINE_CONST_FUN_OBJ_1(exttype_get_code_obj, exttype_get_code);

static vx_obj_t exttype_set_code(vx_obj_t self_in, vx_obj_t code_in) {
    vx_int_t code = vx_obj_get_int(code_in);
    // The raise comes before the store, so a refused value leaves the old code in place. Note that
    // this path raises AttributeError itself instead of using the constructor's validator.
    if (code < 0 || code > 127) {
        vx_raise_AttributeError(VX_ERROR_TEXT("code outside range 0~127"));
    }
    VX_OBJ_TO_PTR<mod_msgpack_extype_obj_t>(self_in)->code = code;
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(exttype_set_code_obj, exttype_set_code);

static const vx_obj_property_t exttype_code_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&exttype_get_code_obj), VX_ROM_PTR(&exttype_set_code_obj), vx_const_none}};

static vx_obj_t exttype_get_data(vx_obj_t self_in) {
    return VX_OBJ_TO_PTR<mod_msgpack_extype_obj_t>(self_in)->data;
}
static VX_DEFINE_CONST_FUN_OBJ_1(exttype_get_data_obj, exttype_get_data);

// No type check is made, in line with the constructor, which also takes data of any type.
static vx_obj_t exttype_set_data(vx_obj_t self_in, vx_obj_t data) {
    VX_OBJ_TO_PTR<mod_msgpack_extype_obj_t>(self_in)->data = data;
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(exttype_set_data_obj, exttype_set_data);

// The slots hold getter, setter and deleter; with None in the last, the attribute can be read and
// assigned but has no delete function.
static const vx_obj_property_t exttype_data_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&exttype_get_data_obj), VX_ROM_PTR(&exttype_set_data_obj), vx_const_none}};

static const vx_rom_map_elem_t exttype_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_code), VX_ROM_PTR(&exttype_code_obj)},
    {VX_ROM_QSTR(VX_QSTR_data), VX_ROM_PTR(&exttype_data_obj)},
};
static VX_DEFINE_CONST_DICT(exttype_locals_dict, exttype_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(mod_msgpack_exttype_type, VX_QSTR_ExtType, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(exttype_make_new),
    vx_slot_print(exttype_print),
    vx_slot_binary_op(exttype_binary_op),
    vx_slot_locals_dict(&exttype_locals_dict));
