// The supervisor module: why the program runs, what runs next, reloads,
// settings, the console and the status bar.
#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/obj.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "shared-bindings/supervisor/RunReason.h"
#include "shared-bindings/supervisor/Runtime.h"
#include "shared-bindings/supervisor/StatusBar.h"
#include "shared-module/supervisor/StatusBar.h"
#include "shared-module/supervisor/__init__.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/velorin_main.h"

// Gives scripts the functions of the supervisor module, as thin wrappers over the shared
// supervisor code. Each function is wrapped in a static function object, the globals table binds
// those objects to their script names, and the registered module object exposes the table. No
// state is kept here between calls: the reload reason, the next code file, the settings and the
// terminal belong to the code being called. Wrappers that use their arguments check them before
// they change anything, so a rejected call leaves the earlier state alone.
static vx_obj_t supervisor_reload() {
    reload_initiate(RUN_REASON_SUPERVISOR_RELOAD);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_0(supervisor_reload_obj, supervisor_reload);

// A str or None, else the type error naming the argument.
static vx_obj_t str_or_none(vx_obj_t obj, qstr arg_name) {
    if (obj != vx_const_none && !vx_obj_is_str(obj)) {
        vx_raise_TypeError_varg(VX_ERROR_TEXT("%q must be of type %q or %q, not %q"), arg_name, VX_QSTR_str,
                                VX_QSTR_None, vx_obj_get_type(obj)->name);
    }
    // Handing the object back unchanged lets a caller check and assign in one expression.
    return obj;
}

// Folds the five boolean keywords into one option byte and passes it on with the two checked
// names. The filename has to be given but may be None; the working directory defaults to None.
static vx_obj_t supervisor_set_next_code_file(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    // These indexes must keep the order of allowed_args, because the parsed values land in args by
    // position.
    enum {
        ARG_filename,
        ARG_working_directory,
        ARG_reload_on_success,
        ARG_reload_on_error,
        ARG_sticky_on_success,
        ARG_sticky_on_error,
        ARG_sticky_on_reload,
    };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_filename, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_working_directory, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_reload_on_success, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
        {VX_QSTR_reload_on_error, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
        {VX_QSTR_sticky_on_success, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
        {VX_QSTR_sticky_on_error, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
        {VX_QSTR_sticky_on_reload, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // Both checks run before the shared setter is called, so a wrong type leaves the earlier
    // choice in force.
    vx_obj_t filename = str_or_none(args[ARG_filename].u_obj, VX_QSTR_filename);
    vx_obj_t working_directory = str_or_none(args[ARG_working_directory].u_obj, VX_QSTR_working_directory);
    // Each true flag adds its own bit. With reload_on_success=True and sticky_on_error=True the
    // byte holds just those two bits; with no flags given it stays 0.
    uint8_t options = 0;
    if (args[ARG_reload_on_success].u_bool) {
        options |= NEXT_CODE_RELOAD_ON_SUCCESS;
    }
    if (args[ARG_reload_on_error].u_bool) {
        options |= NEXT_CODE_RELOAD_ON_ERROR;
    }
    if (args[ARG_sticky_on_success].u_bool) {
        options |= NEXT_CODE_STICKY_ON_SUCCESS;
    }
    if (args[ARG_sticky_on_error].u_bool) {
        options |= NEXT_CODE_STICKY_ON_ERROR;
    }
    if (args[ARG_sticky_on_reload].u_bool) {
        options |= NEXT_CODE_STICKY_ON_RELOAD;
    }
    common_hal_supervisor_set_next_code_file(filename, working_directory, options);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(supervisor_set_next_code_file_obj, 1, supervisor_set_next_code_file);

// A 29-bit millisecond counter that wraps 65.536 s after start-up.
static vx_obj_t supervisor_ticks_ms() {
    // The added constant is 2^29 - 65536, so 0 ms reads as 536805376, 65535 ms as 536870911 and
    // 65536 ms as 0. Because of the wrap, the difference of two readings has to be taken modulo
    // 2^29.
    uint64_t ms = (supervisor_ticks_ms64() + 0x1FFF0000u) % (1u << 29);
    // The modulo keeps the number below 2^29, which is what allows it to be packed as a small
    // integer.
    return VX_OBJ_NEW_SMALL_INT((vx_int_t)ms);
}
static VX_DEFINE_CONST_FUN_OBJ_0(supervisor_ticks_ms_obj, supervisor_ticks_ms);

static vx_obj_t supervisor_get_previous_traceback_fn() {
    return common_hal_supervisor_get_previous_traceback();
}
static VX_DEFINE_CONST_FUN_OBJ_0(supervisor_get_previous_traceback_obj, supervisor_get_previous_traceback_fn);

// Sorts the outcome of a lookup three ways: the stored value, the caller's default, or an error.
static vx_obj_t supervisor_get_setting(size_t n_args, const vx_obj_t *args) {
    if (!vx_obj_is_str(args[0])) {
        vx_raise_TypeError_varg(VX_ERROR_TEXT("%q must be of type %q, not %q"), VX_QSTR_key, VX_QSTR_str,
                                vx_obj_get_type(args[0])->name);
    }
    const char *key = vx_obj_str_get_str(args[0]);
    // args[1] exists only when two arguments were passed, so the count is tested before it is
    // read.
    vx_obj_t default_value = n_args > 1 ? args[1] : vx_const_none;
    vx_obj_t value;
    settings_err_t err = settings_get_obj(key, &value);
    // Settings that can't be opened count the same as a missing key. Other errors go on to the
    // next test and are reported instead of being hidden behind the default.
    if (err == SETTINGS_ERR_OPEN || err == SETTINGS_ERR_NOT_FOUND) {
        return default_value;
    }
    if (err != SETTINGS_OK) {
        vx_arg_error_invalid(VX_QSTR_value);
    }
    return value;
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(supervisor_get_setting_obj, 1, 2, supervisor_get_setting);

static vx_obj_t supervisor_reset_terminal(vx_obj_t x_pixels, vx_obj_t y_pixels) {
    // The upper limit makes the later casts to uint16_t lossless; 65536 would otherwise turn into
    // 0. Both sizes are checked before the terminal is stopped, so a bad one leaves it running.
    vx_int_t w = vx_arg_validate_int_range(vx_obj_get_int(x_pixels), 0, 0xffff, VX_QSTR_x_pixels);
    vx_int_t h = vx_arg_validate_int_range(vx_obj_get_int(y_pixels), 0, 0xffff, VX_QSTR_y_pixels);
    supervisor_stop_terminal();
    supervisor_start_terminal((uint16_t)w, (uint16_t)h);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(supervisor_reset_terminal_obj, supervisor_reset_terminal);

static vx_obj_t supervisor_set_usb_identification(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    (void)n_args;
    (void)pos_args;
    (void)kw_args;
    // Raises whatever the arguments were. The raise does not return, so no return statement
    // follows.
    vx_raise_NotImplementedError(nullptr);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(supervisor_set_usb_identification_obj, 0, supervisor_set_usb_identification);

// status_bar is a ready-made object, while StatusBar is a type record. SafeModeReason maps to
// None, so looking the name up succeeds but yields no type.
static const vx_rom_map_elem_t supervisor_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_supervisor)},
    {VX_ROM_QSTR(VX_QSTR_runtime), VX_ROM_PTR(&common_hal_supervisor_runtime_obj)},
    {VX_ROM_QSTR(VX_QSTR_reload), VX_ROM_PTR(&supervisor_reload_obj)},
    {VX_ROM_QSTR(VX_QSTR_RunReason), VX_ROM_PTR(&supervisor_run_reason_type)},
    {VX_ROM_QSTR(VX_QSTR_SafeModeReason), vx_const_none},
    {VX_ROM_QSTR(VX_QSTR_set_next_code_file), VX_ROM_PTR(&supervisor_set_next_code_file_obj)},
    {VX_ROM_QSTR(VX_QSTR_ticks_ms), VX_ROM_PTR(&supervisor_ticks_ms_obj)},
    {VX_ROM_QSTR(VX_QSTR_get_previous_traceback), VX_ROM_PTR(&supervisor_get_previous_traceback_obj)},
    {VX_ROM_QSTR(VX_QSTR_get_setting), VX_ROM_PTR(&supervisor_get_setting_obj)},
    {VX_ROM_QSTR(VX_QSTR_reset_terminal), VX_ROM_PTR(&supervisor_reset_terminal_obj)},
    {VX_ROM_QSTR(VX_QSTR_set_usb_identification), VX_ROM_PTR(&supervisor_set_usb_identification_obj)},
    {VX_ROM_QSTR(VX_QSTR_status_bar), VX_ROM_PTR(&shared_module_supervisor_status_bar_obj)},
    {VX_ROM_QSTR(VX_QSTR_StatusBar), VX_ROM_PTR(&supervisor_status_bar_type)},
};
static VX_DEFINE_CONST_DICT(supervisor_module_globals, supervisor_module_globals_table);

// A const object at namespace scope has internal linkage in C++; this prior extern declaration
// gives the module external linkage.
extern const vx_obj_module_t supervisor_module;
// The cast only satisfies the field's non-const pointer type. The dict is still a constant object,
// so nothing may write through that pointer.
const vx_obj_module_t supervisor_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&supervisor_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_supervisor, supervisor_module);
