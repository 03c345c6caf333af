// supervisor.runtime: the USB and console connection, why this pass runs,
// auto-reload, the status LED's brightness and the primary display.
#include "shared-bindings/supervisor/Runtime.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-bindings/supervisor/RunReason.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/status_leds.h"

// Exposes supervisor state as properties of one constant object. That object holds nothing but its
// type, so getters and setters ignore self and work directly on the supervisor and display
// functions, reading state at the moment of access. One macro writes a getter with its function
// object, a second joins it to a setter as a property, and the locals table publishes the result.
// This weak usb_connected answers false unless a strong definition is linked in its place.
__attribute__((weak)) bool usb_connected() {
    return false;
}

const supervisor_runtime_obj_t common_hal_supervisor_runtime_obj = {{&supervisor_runtime_type}};

// A read-only property.
#define RUNTIME_GETTER(name, expr)                                 \
    static vx_obj_t runtime_get_##name(vx_obj_t self_in) {         \
        (void)self_in;                                             \
        return expr;                                               \
    }                                                              \
    static VX_DEFINE_CONST_FUN_OBJ_1(runtime_get_##name##_obj, runtime_get_##name)

// The macro only pastes the name after runtime_get_, so usb_connected() in the expression still
// calls the global function and is evaluated afresh on each read.
RUNTIME_GETTER(usb_connected, vx_obj_new_bool(usb_connected()));
RUNTIME_GETTER(serial_connected, vx_obj_new_bool(serial_connected()));
RUNTIME_GETTER(serial_bytes_available, vx_obj_new_int_from_uint(serial_bytes_available()));
// Converted through the RunReason lookup, so scripts get an enum member to compare with, or None
// for a value without one.
RUNTIME_GETTER(run_reason, supervisor_run_reason_to_obj(supervisor_get_run_reason()));
RUNTIME_GETTER(autoreload, vx_obj_new_bool(autoreload_is_enabled()));
// Always reads as false, and the matching setter raises, so a script cannot change it.
RUNTIME_GETTER(ble_workflow, vx_const_false);
RUNTIME_GETTER(rgb_status_brightness, VX_OBJ_NEW_SMALL_INT(get_status_brightness()));
RUNTIME_GETTER(display, common_hal_displayio_get_primary_display());

// Written out by hand because it raises and has no value for RUNTIME_GETTER to return.
static vx_obj_t runtime_get_safe_mode_reason(vx_obj_t self_in) {
    (void)self_in;
    vx_raise_NotImplementedError(nullptr);
}
static VX_DEFINE_CONST_FUN_OBJ_1(runtime_get_safe_mode_reason_obj, runtime_get_safe_mode_reason);

// Accepts any object and goes by its truth value: 0, None and an empty list turn auto-reload off,
// a non-empty string turns it on.
static vx_obj_t runtime_set_autoreload(vx_obj_t self_in, vx_obj_t value) {
    (void)self_in;
    if (vx_obj_is_true(value)) {
        autoreload_enable();
    } else {
        autoreload_disable();
    }
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(runtime_set_autoreload_obj, runtime_set_autoreload);

// Raises for every value, False included, even though reading the property gives False.
static vx_obj_t runtime_set_ble_workflow(vx_obj_t self_in, vx_obj_t value) {
    (void)self_in;
    (void)value;
    vx_raise_NotImplementedError(nullptr);
}
static VX_DEFINE_CONST_FUN_OBJ_2(runtime_set_ble_workflow_obj, runtime_set_ble_workflow);

static vx_obj_t runtime_set_rgb_status_brightness(vx_obj_t self_in, vx_obj_t value) {
    (void)self_in;
    // The range check has to come before the narrowing cast: 256 would wrap to 0 in a uint8_t and
    // darken the LED, whereas here it raises. Both 0 and 255 are accepted.
    vx_int_t level = vx_arg_validate_int_range(vx_obj_get_int(value), 0, 255, VX_QSTR_brightness);
    set_status_brightness((uint8_t)level);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(runtime_set_rgb_status_brightness_obj, runtime_set_rgb_status_brightness);

// Hands the value on as it came, with no type check at this level.
static vx_obj_t runtime_set_display(vx_obj_t self_in, vx_obj_t value) {
    (void)self_in;
    common_hal_displayio_set_primary_display(value);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(runtime_set_display_obj, runtime_set_display);

// Fills the three places of a Python property in order: getter, setter, deleter. The getter's name
// is pasted together from the property name, so runtime_get_<name>_obj must be defined above. The
// deleter is None throughout, so these attributes cannot be deleted.
#define RUNTIME_PROPERTY(name, setter)                                                                  \
    static const vx_obj_property_t runtime_##name##_obj = {                                             \
        {&vx_type_property}, {VX_ROM_PTR(&runtime_get_##name##_obj), setter, vx_const_none}}

// None in the setter's place makes the property read-only; assigning to it is refused.
RUNTIME_PROPERTY(usb_connected, vx_const_none);
RUNTIME_PROPERTY(serial_connected, vx_const_none);
RUNTIME_PROPERTY(serial_bytes_available, vx_const_none);
RUNTIME_PROPERTY(run_reason, vx_const_none);
RUNTIME_PROPERTY(safe_mode_reason, vx_const_none);
RUNTIME_PROPERTY(autoreload, VX_ROM_PTR(&runtime_set_autoreload_obj));
RUNTIME_PROPERTY(ble_workflow, VX_ROM_PTR(&runtime_set_ble_workflow_obj));
RUNTIME_PROPERTY(rgb_status_brightness, VX_ROM_PTR(&runtime_set_rgb_status_brightness_obj));
RUNTIME_PROPERTY(display, VX_ROM_PTR(&runtime_set_display_obj));

static const vx_rom_map_elem_t runtime_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_usb_connected), VX_ROM_PTR(&runtime_usb_connected_obj)},
    {VX_ROM_QSTR(VX_QSTR_serial_connected), VX_ROM_PTR(&runtime_serial_connected_obj)},
    {VX_ROM_QSTR(VX_QSTR_serial_bytes_available), VX_ROM_PTR(&runtime_serial_bytes_available_obj)},
    {VX_ROM_QSTR(VX_QSTR_run_reason), VX_ROM_PTR(&runtime_run_reason_obj)},
    {VX_ROM_QSTR(VX_QSTR_safe_mode_reason), VX_ROM_PTR(&runtime_safe_mode_reason_obj)},
    {VX_ROM_QSTR(VX_QSTR_autoreload), VX_ROM_PTR(&runtime_autoreload_obj)},
    {VX_ROM_QSTR(VX_QSTR_ble_workflow), VX_ROM_PTR(&runtime_ble_workflow_obj)},
    {VX_ROM_QSTR(VX_QSTR_rgb_status_brightness), VX_ROM_PTR(&runtime_rgb_status_brightness_obj)},
    {VX_ROM_QSTR(VX_QSTR_display), VX_ROM_PTR(&runtime_display_obj)},
};
static VX_DEFINE_CONST_DICT(runtime_locals, runtime_locals_table);

// The locals here are property objects, and the type carries TYPE_FLAG_ACCESSOR_HOOKS with them;
// the classes that list only methods or constants pass 0.
VX_DEFINE_CONST_OBJ_TYPE(supervisor_runtime_type, VX_QSTR_Runtime, TYPE_FLAG_ACCESSOR_HOOKS,
                         vx_slot_locals_dict(&runtime_locals));
