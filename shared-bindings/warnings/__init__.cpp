// The warnings module: warn() and simplefilter().
#include "shared-bindings/warnings/__init__.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"

// Checks script arguments for the warnings module and passes them on to the common_hal functions,
// which do the actual work. warn() settles the category first and then the message, while
// simplefilter() turns a word into a warnings_action_t. A bad argument raises before common_hal is
// reached, so a failed call leaves the filter action as it was.
static vx_obj_t validate_str(vx_obj_t obj, qstr arg_name) {
    if (!vx_obj_is_str(obj)) {
        vx_raise_TypeError_varg(VX_ERROR_TEXT("%q must be of type %q, not %q"), arg_name, VX_QSTR_str,
            (qstr)vx_obj_get_type(obj)->name);
    }
    return obj;
}

static vx_obj_t warnings_warn(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_message, ARG_category };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_message, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_category, VX_ARG_OBJ, {.u_rom_obj = VX_ROM_PTR(&vx_type_Warning)}},
    };
    // The table and the enum above share one order, because ARG_category indexes the parsed
    // values. Without a category argument the default Warning is used and passes the same check
    // below as a given one.
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_obj_t category = args[ARG_category].u_obj;
    // The test for being a type comes first and short-circuits: the subclass check is meaningful
    // only for a type object, and category may be any object here.
    if (!vx_obj_is_type(category, &vx_type_type) ||
        !vx_obj_is_subclass_fast(category, VX_OBJ_FROM_PTR(&vx_type_Warning))) {
        vx_raise_TypeError_varg(VX_ERROR_TEXT("%q must be a subclass of %q"), VX_QSTR_category, VX_QSTR_Warning);
    }
    vx_obj_t message = validate_str(args[ARG_message].u_obj, VX_QSTR_message);
    common_hal_warnings_warn(VX_OBJ_TO_PTR<const vx_obj_type_t>(category), message);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(warnings_warn_obj, 0, warnings_warn);

// simplefilter("error" | "ignore" | "always").
static vx_obj_t warnings_simplefilter(vx_obj_t action_in) {
    // validate_str returns its argument, so the check and the conversion to a C string fit in one
    // expression.
    const char *action = vx_obj_str_get_str(validate_str(action_in, VX_QSTR_action));
    warnings_action_t a;
    if (strcmp(action, "error") == 0) {
        a = WARNINGS_ERROR;
    } else if (strcmp(action, "ignore") == 0) {
        a = WARNINGS_IGNORE;
    } else if (strcmp(action, "always") == 0) {
        a = WARNINGS_ALWAYS;
    } else {
        // Raising does not return, so a is set whenever control gets past this chain. The word
        // "default" ends up here too, so a script cannot select WARNINGS_DEFAULT by name.
        vx_raise_msg(&vx_type_ValueError, nullptr);
    }
    common_hal_warnings_simplefilter(a);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(warnings_simplefilter_obj, warnings_simplefilter);

static const vx_rom_map_elem_t warnings_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_warnings)},
    {VX_ROM_QSTR(VX_QSTR_warn), VX_ROM_PTR(&warnings_warn_obj)},
    {VX_ROM_QSTR(VX_QSTR_simplefilter), VX_ROM_PTR(&warnings_simplefilter_obj)},
};
static VX_DEFINE_CONST_DICT(warnings_module_globals, warnings_module_globals_table);

const vx_obj_module_t warnings_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&warnings_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_warnings, warnings_module);
