// displayio.Group: a list of layers with position, scale and visibility.
#include "shared-bindings/displayio/Group.h"

#include "py/argcheck.h"
#include "py/objproperty.h"
#include "py/objseq.h"
#include "py/objtype.h"
#include "py/runtime.h"

// Presents a group to scripts as a mutable sequence of layers with a position, a scale and a
// hidden flag. Script operations obtain the native group through native_group, which also accepts
// instances of script subclasses, then check their arguments and delegate to the common_hal
// functions. Indexes are resolved here to plain offsets below the length, with insertion also
// allowing the length itself. C code that wants to test an object without raising for a non-group
// can call displayio_group_maybe and look for null.
displayio_group_t *displayio_group_maybe(vx_obj_t obj) {
    if (vx_obj_is_type(obj, &displayio_group_type)) {
        return VX_OBJ_TO_PTR<displayio_group_t>(obj);
    }
    // An instance of a script subclass is a different object from the group inside it, so the
    // native part has to be fetched first. Null means that the object has no group among its
    // bases.
    vx_obj_t native = vx_obj_cast_to_native_base(obj, VX_OBJ_FROM_PTR(&displayio_group_type));
    if (native == VX_OBJ_NULL) {
        return nullptr;
    }
    // This applies to subclass instances only, and must come before the pointer is handed out,
    // because callers use the group's fields at once.
    vx_obj_assert_native_inited(native);
    return VX_OBJ_TO_PTR<displayio_group_t>(native);
}

displayio_group_t *native_group(vx_obj_t group_obj) {
    displayio_group_t *g = displayio_group_maybe(group_obj);
    if (g == nullptr) {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("Must be a %q subclass."), VX_QSTR_Group);
    }
    return g;
}

// A position: a signed 16-bit value, naming the argument.
static int16_t coordinate(vx_obj_t v, qstr name) {
    // The range check makes the narrowing cast lossless: 32767 passes, 32768 raises an error
    // naming the argument.
    return (int16_t)vx_arg_validate_int_range(vx_obj_get_int(v), -32768, 32767, name);
}

static uint32_t validate_scale(vx_int_t scale) {
    vx_arg_validate_int_min(scale, 1, VX_QSTR_scale);
    // The upper limit has its own message, separate from the minimum check. Together they bound
    // the scale to 1 .. DISPLAYIO_MAX_SCALE, the same range the constructor accepts.
    if (scale > DISPLAYIO_MAX_SCALE) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("%q must be <= %d"), VX_QSTR_scale, DISPLAYIO_MAX_SCALE);
    }
    return (uint32_t)scale;
}

static vx_obj_t group_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    enum { ARG_scale, ARG_x, ARG_y };
    // x and y are parsed as objects so that coordinate can convert them and check their range
    // under their own names.
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_scale, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 1}},
        {VX_QSTR_x, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_INT(0)}},
        {VX_QSTR_y, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_INT(0)}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // All three values are validated before anything is allocated, so a bad argument leaves no
    // partly built group.
    uint32_t scale = (uint32_t)vx_arg_validate_int_range(args[ARG_scale].u_int, 1, DISPLAYIO_MAX_SCALE, VX_QSTR_scale);
    int16_t x = coordinate(args[ARG_x].u_obj, VX_QSTR_x);
    int16_t y = coordinate(args[ARG_y].u_obj, VX_QSTR_y);
    displayio_group_t *self = vx_obj_malloc(displayio_group_t, type);
    // Each group gets a fresh empty list, so groups never start out sharing layers.
    vx_obj_list_t *members = VX_OBJ_TO_PTR<vx_obj_list_t>(vx_obj_new_list(0, nullptr));
    displayio_group_construct(self, members, scale, x, y);
    return VX_OBJ_FROM_PTR(self);
}

static vx_obj_t group_get_hidden(vx_obj_t self_in) {
    return vx_obj_new_bool(common_hal_displayio_group_get_hidden(native_group(self_in)));
}
static vx_obj_t group_set_hidden(vx_obj_t self_in, vx_obj_t v) {
    common_hal_displayio_group_set_hidden(native_group(self_in), vx_obj_is_true(v));
    return vx_const_none;
}
VX_PROPERTY_GETSET(group_hidden_obj, group_get_hidden, group_set_hidden);

static vx_obj_t group_get_scale(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_displayio_group_get_scale(native_group(self_in)));
}
static vx_obj_t group_set_scale(vx_obj_t self_in, vx_obj_t v) {
    displayio_group_t *self = native_group(self_in);
    // Validation runs before the setter is called, so a rejected scale leaves the current one in
    // place.
    common_hal_displayio_group_set_scale(self, validate_scale(vx_obj_get_int(v)));
    return vx_const_none;
}
VX_PROPERTY_GETSET(group_scale_obj, group_get_scale, group_set_scale);

static vx_obj_t group_get_x(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_displayio_group_get_x(native_group(self_in)));
}
static vx_obj_t group_set_x(vx_obj_t self_in, vx_obj_t v) {
    displayio_group_t *self = native_group(self_in);
    common_hal_displayio_group_set_x(self, coordinate(v, VX_QSTR_x));
    return vx_const_none;
}
VX_PROPERTY_GETSET(group_x_obj, group_get_x, group_set_x);

static vx_obj_t group_get_y(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_displayio_group_get_y(native_group(self_in)));
}
static vx_obj_t group_set_y(vx_obj_t self_in, vx_obj_t v) {
    displayio_group_t *self = native_group(self_in);
    common_hal_displayio_group_set_y(self, coordinate(v, VX_QSTR_y));
    return vx_const_none;
}
VX_PROPERTY_GETSET(group_y_obj, group_get_y, group_set_y);

static vx_obj_t group_append(vx_obj_t self_in, vx_obj_t layer) {
    displayio_group_t *self = native_group(self_in);
    // Appending is inserting at the current length, so both methods follow the same path for the
    // new layer.
    common_hal_displayio_group_insert(self, common_hal_displayio_group_get_len(self), layer);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(group_append_obj, group_append);

static vx_obj_t group_insert(vx_obj_t self_in, vx_obj_t index_obj, vx_obj_t layer) {
    displayio_group_t *self = native_group(self_in);
    size_t len = common_hal_displayio_group_get_len(self);
    size_t index;
    vx_int_t i;
    // vx_get_index accepts existing positions only, so the position just past the end is handled
    // separately. With 3 layers, 3 appends, -1 resolves to 2 and inserts before the last layer,
    // and 4 raises an IndexError. This branch is also what lets insert(0, layer) work on an empty
    // group.
    if (vx_obj_get_int_maybe(index_obj, &i) && i == (vx_int_t)len) {
        index = len;
    } else {
        index = vx_get_index(self->base.type, len, index_obj, false);
    }
    common_hal_displayio_group_insert(self, index, layer);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_3(group_insert_obj, group_insert);

static vx_obj_t group_index(vx_obj_t self_in, vx_obj_t layer) {
    displayio_group_t *self = native_group(self_in);
    vx_int_t i = common_hal_displayio_group_index(self, layer);
    // A negative result means that the layer was not found; it becomes a ValueError and is never
    // returned to the script.
    if (i < 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("object not in sequence"));
    }
    return VX_OBJ_NEW_SMALL_INT(i);
}
static VX_DEFINE_CONST_FUN_OBJ_2(group_index_obj, group_index);

static vx_obj_t group_pop(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_i };
    // The default of -1 selects the last layer.
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_i, VX_ARG_INT, {.u_int = -1}},
    };
    displayio_group_t *self = native_group(pos_args[0]);
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // The parsed integer is boxed again because the index helper takes an object. With 3 layers,
    // -1 becomes 2; an empty group has no valid index, so pop raises an IndexError.
    size_t index = vx_get_index(self->base.type, common_hal_displayio_group_get_len(self),
                                VX_OBJ_NEW_SMALL_INT(args[ARG_i].u_int), false);
    return common_hal_displayio_group_pop(self, index);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(group_pop_obj, 1, group_pop);

static vx_obj_t group_remove(vx_obj_t self_in, vx_obj_t layer) {
    displayio_group_t *self = native_group(self_in);
    // Reusing group_index supplies both the search and the ValueError for an absent layer. Its
    // result is always a small integer and never negative, so the conversion below is valid.
    vx_obj_t index = group_index(self_in, layer);
    common_hal_displayio_group_pop(self, (size_t)VX_OBJ_SMALL_INT_VALUE(index));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(group_remove_obj, group_remove);

static vx_obj_t group_sort(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_key, ARG_reverse };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_key, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_reverse, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
    };
    displayio_group_t *self = native_group(pos_args[0]);
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    common_hal_displayio_group_sort(self, args[ARG_key].u_obj, args[ARG_reverse].u_bool);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(group_sort_obj, 1, group_sort);

static vx_obj_t group_unary_op(vx_unary_op_t op, vx_obj_t self_in) {
    displayio_group_t *self = native_group(self_in);
    size_t len = common_hal_displayio_group_get_len(self);
    switch (op) {
        // An empty group is false and any other is true, whatever its hidden flag says.
        case VX_UNARY_OP_BOOL:
            return vx_obj_new_bool(len != 0);
        case VX_UNARY_OP_LEN:
            return VX_OBJ_NEW_SMALL_INT(len);
        default:
            // Null tells the runtime that the operator is not supported.
            return VX_OBJ_NULL;
    }
}

static vx_obj_t group_subscr(vx_obj_t self_in, vx_obj_t index_obj, vx_obj_t value) {
    displayio_group_t *self = native_group(self_in);
    // Slices are refused for reading, assigning and deleting alike, before the index is resolved.
    if (vx_obj_is_type(index_obj, &vx_type_slice)) {
        vx_raise_NotImplementedError(VX_ERROR_TEXT("Slices not supported"));
    }
    size_t index = vx_get_index(self->base.type, common_hal_displayio_group_get_len(self), index_obj, false);
    // The sentinel marks a read and null marks a deletion; any other value replaces the layer at
    // that index.
    if (value == VX_OBJ_SENTINEL) {
        return common_hal_displayio_group_get(self, index);
    }
    if (value == VX_OBJ_NULL) {
        // Deletion shares the pop path, and the layer it returns is dropped.
        common_hal_displayio_group_pop(self, index);
    } else {
        common_hal_displayio_group_set(self, index, value);
    }
    return vx_const_none;
}

static const vx_rom_map_elem_t group_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_hidden), VX_ROM_PTR(&group_hidden_obj)},
    {VX_ROM_QSTR(VX_QSTR_scale), VX_ROM_PTR(&group_scale_obj)},
    {VX_ROM_QSTR(VX_QSTR_x), VX_ROM_PTR(&group_x_obj)},
    {VX_ROM_QSTR(VX_QSTR_y), VX_ROM_PTR(&group_y_obj)},
    {VX_ROM_QSTR(VX_QSTR_append), VX_ROM_PTR(&group_append_obj)},
    {VX_ROM_QSTR(VX_QSTR_insert), VX_ROM_PTR(&group_insert_obj)},
    {VX_ROM_QSTR(VX_QSTR_index), VX_ROM_PTR(&group_index_obj)},
    {VX_ROM_QSTR(VX_QSTR_pop), VX_ROM_PTR(&group_pop_obj)},
    {VX_ROM_QSTR(VX_QSTR_remove), VX_ROM_PTR(&group_remove_obj)},
    {VX_ROM_QSTR(VX_QSTR_sort), VX_ROM_PTR(&group_sort_obj)},
};
static VX_DEFINE_CONST_DICT(group_locals_dict, group_locals_dict_table);

// Iteration has no code of its own: the generic iterator calls group_subscr with 0, 1, 2 and so
// on, and stops at the IndexError raised past the end. That error is therefore part of how loops
// over a group finish, and changes made to the group during a loop are seen by it.
VX_DEFINE_CONST_OBJ_TYPE(displayio_group_type, VX_QSTR_Group, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(group_make_new),
    vx_slot_unary_op(group_unary_op),
    vx_slot_subscr(group_subscr),
    vx_slot_iter(vx_obj_generic_subscript_getiter),
    vx_slot_locals_dict(&group_locals_dict));
