// The usb_cdc module: enable(), disable(), the Serial class, and the
// console and data ports (None unless enabled when the device started).
#include "shared-bindings/usb_cdc/__init__.h"

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objfun.h"
#include "py/runtime.h"
#include "shared-bindings/usb_cdc/Serial.h"
#include "shared-module/usb_cdc/__init__.h"

namespace {

vx_obj_t usb_cdc_enable(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_console, ARG_data };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_console, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = true}},
        {VX_QSTR_data, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    if (!common_hal_usb_cdc_enable(args[ARG_console].u_bool, args[ARG_data].u_bool)) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("Cannot change USB devices now"));
    }
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_KW(usb_cdc_enable_obj, 0, usb_cdc_enable);

vx_obj_t usb_cdc_disable() {
    if (!common_hal_usb_cdc_disable()) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("Cannot change USB devices now"));
    }
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_0(usb_cdc_disable_obj, usb_cdc_disable);

// console and data: the ports the device started with.
vx_obj_t usb_cdc_getattr(vx_obj_t attr) {
    qstr q = vx_obj_str_get_qstr(attr);
    if (q == VX_QSTR_console) {
        return usb_cdc_published_console();
    }
    if (q == VX_QSTR_data) {
        return usb_cdc_published_data();
    }
    vx_raise_msg_varg(&vx_type_AttributeError, VX_ERROR_TEXT("module '%q' has no attribute '%q'"), VX_QSTR_usb_cdc, q);
}
VX_DEFINE_CONST_FUN_OBJ_1(usb_cdc_getattr_obj, usb_cdc_getattr);

const vx_rom_map_elem_t usb_cdc_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_usb_cdc)},
    {VX_ROM_QSTR(VX_QSTR___getattr__), VX_ROM_PTR(&usb_cdc_getattr_obj)},
    {VX_ROM_QSTR(VX_QSTR_Serial), VX_ROM_PTR(&usb_cdc_serial_type)},
    {VX_ROM_QSTR(VX_QSTR_enable), VX_ROM_PTR(&usb_cdc_enable_obj)},
    {VX_ROM_QSTR(VX_QSTR_disable), VX_ROM_PTR(&usb_cdc_disable_obj)},
};
VX_DEFINE_CONST_DICT(usb_cdc_module_globals, usb_cdc_module_globals_table);

}  // namespace

const vx_obj_module_t usb_cdc_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&usb_cdc_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_usb_cdc, usb_cdc_module);
