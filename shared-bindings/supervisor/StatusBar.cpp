// supervisor.StatusBar: console and display, read/write booleans.
#include "shared-bindings/supervisor/StatusBar.h"

#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/supervisor/StatusBar.h"

// Presents two on/off settings of the status bar as Python properties. An access goes from the
// property object to a getter or setter, which converts self through native() and calls the
// matching shared_module function; nothing is stored at this level. The type has no make_new slot,
// so a script works with an instance it is given rather than creating one.
static supervisor_status_bar_obj_t *native(vx_obj_t self_in) {
    return VX_OBJ_TO_PTR<supervisor_status_bar_obj_t>(self_in);
}

static vx_obj_t status_bar_get_console(vx_obj_t self_in) {
    return vx_obj_new_bool(shared_module_supervisor_status_bar_get_console(native(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(status_bar_get_console_obj, status_bar_get_console);

// The value is reduced to a bool by Python's truth rules, so 0, None and an empty string all count
// as off.
static vx_obj_t status_bar_set_console(vx_obj_t self_in, vx_obj_t value) {
    shared_module_supervisor_status_bar_set_console(native(self_in), vx_obj_is_true(value));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(status_bar_set_console_obj, status_bar_set_console);

// Getter, setter and deleter, in that order; None as the deleter means the attribute cannot be
// deleted.
static const vx_obj_property_t status_bar_console_obj = {
    {&vx_type_property},
    {VX_ROM_PTR(&status_bar_get_console_obj), VX_ROM_PTR(&status_bar_set_console_obj), vx_const_none}};

static vx_obj_t status_bar_get_display(vx_obj_t self_in) {
    return vx_obj_new_bool(shared_module_supervisor_status_bar_get_display(native(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(status_bar_get_display_obj, status_bar_get_display);

// Returns None because a function object has to return something, though an assignment ignores it.
static vx_obj_t status_bar_set_display(vx_obj_t self_in, vx_obj_t value) {
    shared_module_supervisor_status_bar_set_display(native(self_in), vx_obj_is_true(value));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(status_bar_set_display_obj, status_bar_set_display);

static const vx_obj_property_t status_bar_display_obj = {
    {&vx_type_property},
    {VX_ROM_PTR(&status_bar_get_display_obj), VX_ROM_PTR(&status_bar_set_display_obj), vx_const_none}};

static const vx_rom_map_elem_t status_bar_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_console), VX_ROM_PTR(&status_bar_console_obj)},
    {VX_ROM_QSTR(VX_QSTR_display), VX_ROM_PTR(&status_bar_display_obj)},
};
static VX_DEFINE_CONST_DICT(status_bar_locals, status_bar_locals_table);

// Both locals are property objects, hence the same accessor flag as on the Runtime type.
VX_DEFINE_CONST_OBJ_TYPE(supervisor_status_bar_type, VX_QSTR_StatusBar, TYPE_FLAG_ACCESSOR_HOOKS,
                         vx_slot_locals_dict(&status_bar_locals));
