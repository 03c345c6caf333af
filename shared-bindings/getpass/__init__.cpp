// The getpass module: getpass(prompt=None, stream=None).
#include "shared-bindings/getpass/__init__.h"

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objfun.h"
#include "py/runtime.h"

static vx_obj_t getpass_getpass(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_prompt, ARG_stream };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_prompt, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_stream, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_obj_t prompt = args[ARG_prompt].u_obj;
    const char *text = "Password: ";
    size_t len = 10;
    if (prompt != vx_const_none) {
        if (!vx_obj_is_str(prompt)) {
            vx_raise_TypeError_varg(VX_ERROR_TEXT("%q must be of type %q, not %q"), VX_QSTR_prompt, VX_QSTR_str,
                (qstr)vx_obj_get_type(prompt)->name);
        }
        text = vx_obj_str_get_data(prompt, &len);
    }
    vx_obj_t stream = args[ARG_stream].u_obj;
    return common_hal_getpass_getpass(text, len, stream == vx_const_none ? VX_OBJ_NULL : stream);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(getpass_getpass_obj, 0, getpass_getpass);

static const vx_rom_map_elem_t getpass_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_getpass)},
    {VX_ROM_QSTR(VX_QSTR_getpass), VX_ROM_PTR(&getpass_getpass_obj)},
};
static VX_DEFINE_CONST_DICT(getpass_module_globals, getpass_module_globals_table);

const vx_obj_module_t getpass_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&getpass_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_getpass, getpass_module);
