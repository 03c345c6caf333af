// The usb_hid module: enable(devices, boot_device=0), disable(),
// get_boot_device(), set_interface_name(), the Device class and the
// enabled devices.
#include "shared-bindings/usb_hid/__init__.h"

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objfun.h"
#include "py/runtime.h"
#include "shared-bindings/usb_hid/Device.h"
#include "shared-module/usb_hid/Device.h"

namespace {

vx_obj_t usb_hid_enable(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_devices, ARG_boot_device };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_devices, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_boot_device, VX_ARG_INT, {.u_int = 0}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    size_t count;
    vx_obj_t *items;
    vx_obj_get_array(args[ARG_devices].u_obj, &count, &items);
    vx_arg_validate_length_max(count, USB_HID_MAX_DEVICES, VX_QSTR_devices);
    for (size_t i = 0; i < count; i++) {
        vx_arg_validate_type(items[i], &usb_hid_device_type, VX_QSTR_devices);
    }
    uint8_t boot = (uint8_t)vx_arg_validate_int_range(args[ARG_boot_device].u_int, 0, 2, VX_QSTR_boot_device);
    if (!common_hal_usb_hid_enable(items, count, boot)) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("Cannot change USB devices now"));
    }
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_KW(usb_hid_enable_obj, 1, usb_hid_enable);

vx_obj_t usb_hid_disable() {
    if (!common_hal_usb_hid_disable()) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("Cannot change USB devices now"));
    }
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_0(usb_hid_disable_obj, usb_hid_disable);

vx_obj_t usb_hid_get_boot_device() {
    return VX_OBJ_NEW_SMALL_INT(common_hal_usb_hid_get_boot_device());
}
VX_DEFINE_CONST_FUN_OBJ_0(usb_hid_get_boot_device_obj, usb_hid_get_boot_device);

vx_obj_t usb_hid_set_interface_name(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_interface_name };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_interface_name, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_buffer_info_t info;
    vx_get_buffer_raise(args[ARG_interface_name].u_obj, &info, VX_BUFFER_READ);
    vx_arg_validate_length_range(info.len, 1, 126, VX_QSTR_interface_name);
    common_hal_usb_hid_set_interface_name(static_cast<const uint8_t *>(info.buf), info.len);
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_KW(usb_hid_set_interface_name_obj, 1, usb_hid_set_interface_name);

// devices: the tuple of this pass.
vx_obj_t usb_hid_getattr(vx_obj_t attr) {
    qstr q = vx_obj_str_get_qstr(attr);
    if (q == VX_QSTR_devices) {
        return common_hal_usb_hid_devices();
    }
    vx_raise_msg_varg(&vx_type_AttributeError, VX_ERROR_TEXT("module '%q' has no attribute '%q'"), VX_QSTR_usb_hid, q);
}
VX_DEFINE_CONST_FUN_OBJ_1(usb_hid_getattr_obj, usb_hid_getattr);

const vx_rom_map_elem_t usb_hid_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_usb_hid)},
    {VX_ROM_QSTR(VX_QSTR___getattr__), VX_ROM_PTR(&usb_hid_getattr_obj)},
    {VX_ROM_QSTR(VX_QSTR_Device), VX_ROM_PTR(&usb_hid_device_type)},
    {VX_ROM_QSTR(VX_QSTR_enable), VX_ROM_PTR(&usb_hid_enable_obj)},
    {VX_ROM_QSTR(VX_QSTR_disable), VX_ROM_PTR(&usb_hid_disable_obj)},
    {VX_ROM_QSTR(VX_QSTR_get_boot_device), VX_ROM_PTR(&usb_hid_get_boot_device_obj)},
    {VX_ROM_QSTR(VX_QSTR_set_interface_name), VX_ROM_PTR(&usb_hid_set_interface_name_obj)},
};
VX_DEFINE_CONST_DICT(usb_hid_module_globals, usb_hid_module_globals_table);

}  // namespace

const vx_obj_module_t usb_hid_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&usb_hid_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_usb_hid, usb_hid_module);
