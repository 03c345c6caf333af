// digitalio.Direction, digitalio.DriveMode and digitalio.Pull.
#include "shared-bindings/digitalio/enums.h"

#include "py/runtime.h"
#include "py/vxprint.h"

// Builds the constant member objects of three enumeration classes and converts between them and
// the C enums. Each member points to its type, and each type's locals dictionary points back to
// its members, so looking up Direction.INPUT yields the one object for that member. The to_obj
// functions hand out these same objects, and the from_obj functions recognise them by address, so
// a value read from a property can be passed straight back in.
static void enum_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    const digitalio_enum_obj_t *o = VX_OBJ_TO_PTR<const digitalio_enum_obj_t>(self_in);
    // The class name comes from the object's own type, which lets one printer serve all three
    // classes: Pull.UP prints as digitalio.Pull.UP. The print kind is not consulted, so every kind
    // gives the same text.
    vx_printf(print, "%q.%q.%q", VX_QSTR_digitalio, o->base.type->name, o->name);
}

// Pasting the type name into the dictionary name keeps the three uses apart, for example
// digitalio_pull_type_locals. The members table has to be defined before the macro is used.
#define DIGITALIO_ENUM(type, cls, members_table)                                        \
    static VX_DEFINE_CONST_DICT(type##_locals, members_table);                        \
    VX_DEFINE_CONST_OBJ_TYPE(type, VX_QSTR_##cls, 0, vx_slot_print(enum_print),       \
                             vx_slot_locals_dict(&type##_locals))

// The member takes the address of a type defined further down, which works because the header
// declares that type extern.
const digitalio_enum_obj_t digitalio_direction_input_obj = {{&digitalio_direction_type}, DIRECTION_INPUT,
                                                           VX_QSTR_INPUT};
const digitalio_enum_obj_t digitalio_direction_output_obj = {{&digitalio_direction_type}, DIRECTION_OUTPUT,
                                                            VX_QSTR_OUTPUT};
static const vx_rom_map_elem_t direction_table[] = {
    {VX_ROM_QSTR(VX_QSTR_INPUT), VX_ROM_PTR(&digitalio_direction_input_obj)},
    {VX_ROM_QSTR(VX_QSTR_OUTPUT), VX_ROM_PTR(&digitalio_direction_output_obj)},
};
DIGITALIO_ENUM(digitalio_direction_type, Direction, direction_table);

const digitalio_enum_obj_t digitalio_drive_mode_push_pull_obj = {{&digitalio_drive_mode_type}, DRIVE_MODE_PUSH_PULL,
                                                                VX_QSTR_PUSH_PULL};
const digitalio_enum_obj_t digitalio_drive_mode_open_drain_obj = {{&digitalio_drive_mode_type},
                                                                 DRIVE_MODE_OPEN_DRAIN, VX_QSTR_OPEN_DRAIN};
static const vx_rom_map_elem_t drive_mode_table[] = {
    {VX_ROM_QSTR(VX_QSTR_PUSH_PULL), VX_ROM_PTR(&digitalio_drive_mode_push_pull_obj)},
    {VX_ROM_QSTR(VX_QSTR_OPEN_DRAIN), VX_ROM_PTR(&digitalio_drive_mode_open_drain_obj)},
};
DIGITALIO_ENUM(digitalio_drive_mode_type, DriveMode, drive_mode_table);

const digitalio_enum_obj_t digitalio_pull_up_obj = {{&digitalio_pull_type}, PULL_UP, VX_QSTR_UP};
const digitalio_enum_obj_t digitalio_pull_down_obj = {{&digitalio_pull_type}, PULL_DOWN, VX_QSTR_DOWN};
static const vx_rom_map_elem_t pull_table[] = {
    {VX_ROM_QSTR(VX_QSTR_UP), VX_ROM_PTR(&digitalio_pull_up_obj)},
    {VX_ROM_QSTR(VX_QSTR_DOWN), VX_ROM_PTR(&digitalio_pull_down_obj)},
};
DIGITALIO_ENUM(digitalio_pull_type, Pull, pull_table);

vx_obj_t digitalio_direction_to_obj(digitalio_direction_t d) {
    // Any value other than DIRECTION_OUTPUT yields INPUT, so the result is always a real member.
    return VX_OBJ_FROM_PTR(d == DIRECTION_OUTPUT ? &digitalio_direction_output_obj : &digitalio_direction_input_obj);
}

vx_obj_t digitalio_drive_mode_to_obj(digitalio_drive_mode_t m) {
    // Push-pull is the fallback for any value other than open drain.
    return VX_OBJ_FROM_PTR(m == DRIVE_MODE_OPEN_DRAIN ? &digitalio_drive_mode_open_drain_obj
                                                      : &digitalio_drive_mode_push_pull_obj);
}

vx_obj_t digitalio_pull_to_obj(digitalio_pull_t p) {
    if (p == PULL_UP) {
        return VX_OBJ_FROM_PTR(&digitalio_pull_up_obj);
    }
    if (p == PULL_DOWN) {
        return VX_OBJ_FROM_PTR(&digitalio_pull_down_obj);
    }
    return vx_const_none;
}

digitalio_direction_t digitalio_direction_from_obj(vx_obj_t obj, qstr arg_name) {
    // Members are matched by identity, so the plain integer 0 is rejected even though
    // DIRECTION_INPUT equals 0.
    if (obj == VX_OBJ_FROM_PTR(&digitalio_direction_input_obj)) {
        return DIRECTION_INPUT;
    }
    if (obj == VX_OBJ_FROM_PTR(&digitalio_direction_output_obj)) {
        return DIRECTION_OUTPUT;
    }
    vx_raise_ValueError_varg(VX_ERROR_TEXT("Invalid %q"), arg_name);
}

digitalio_drive_mode_t digitalio_drive_mode_from_obj(vx_obj_t obj, qstr arg_name) {
    if (obj == VX_OBJ_FROM_PTR(&digitalio_drive_mode_push_pull_obj)) {
        return DRIVE_MODE_PUSH_PULL;
    }
    if (obj == VX_OBJ_FROM_PTR(&digitalio_drive_mode_open_drain_obj)) {
        return DRIVE_MODE_OPEN_DRAIN;
    }
    vx_raise_ValueError_varg(VX_ERROR_TEXT("Invalid %q"), arg_name);
}

digitalio_pull_t digitalio_pull_from_obj(vx_obj_t obj, qstr arg_name) {
    if (obj == VX_OBJ_FROM_PTR(&digitalio_pull_up_obj)) {
        return PULL_UP;
    }
    if (obj == VX_OBJ_FROM_PTR(&digitalio_pull_down_obj)) {
        return PULL_DOWN;
    }
    // None is a valid setting here and mirrors digitalio_pull_to_obj, which returns None for
    // PULL_NONE.
    if (obj == vx_const_none) {
        return PULL_NONE;
    }
    // The message also reports the type that was actually passed, unlike the ValueError of the
    // other two converters.
    vx_raise_TypeError_varg(VX_ERROR_TEXT("%q must be of type %q or %q, not %q"), arg_name, VX_QSTR_Pull,
                            VX_QSTR_None, vx_obj_get_type(obj)->name);
}
