// usb_hid.Device(*, report_descriptor, usage_page, usage, report_ids,
// in_report_lengths, out_report_lengths), with send_report,
// get_last_received_report, usage_page, usage, and the built-in devices
// KEYBOARD, MOUSE and CONSUMER_CONTROL.
#include "shared-bindings/usb_hid/Device.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"

namespace {

usb_hid_device_obj_t *device_of(vx_obj_t self_in) {
    return VX_OBJ_TO_PTR<usb_hid_device_obj_t>(self_in);
}

// The bytes of a sequence of 0-255 integers.
size_t byte_list(vx_obj_t seq, uint8_t *out, qstr name) {
    size_t n;
    vx_obj_t *items;
    vx_obj_get_array(seq, &n, &items);
    vx_arg_validate_length_range(n, 1, USB_HID_MAX_REPORT_IDS_PER_DESCRIPTOR, name);
    for (size_t i = 0; i < n; i++) {
        out[i] = (uint8_t)vx_arg_validate_int_range(vx_obj_get_int(items[i]), 0, 255, name);
    }
    return n;
}

vx_obj_t device_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    enum { ARG_report_descriptor, ARG_usage_page, ARG_usage, ARG_report_ids, ARG_in_report_lengths,
           ARG_out_report_lengths };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_report_descriptor, VX_ARG_OBJ | VX_ARG_KW_ONLY | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_usage_page, VX_ARG_INT | VX_ARG_KW_ONLY | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_usage, VX_ARG_INT | VX_ARG_KW_ONLY | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_report_ids, VX_ARG_OBJ | VX_ARG_KW_ONLY | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_in_report_lengths, VX_ARG_OBJ | VX_ARG_KW_ONLY | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_out_report_lengths, VX_ARG_OBJ | VX_ARG_KW_ONLY | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);

    vx_buffer_info_t desc;
    vx_get_buffer_raise(args[ARG_report_descriptor].u_obj, &desc, VX_BUFFER_READ);
    vx_int_t usage_page = vx_arg_validate_int_range(args[ARG_usage_page].u_int, 1, 0xFFFF, VX_QSTR_usage_page);
    vx_int_t usage = vx_arg_validate_int_range(args[ARG_usage].u_int, 0, 0xFFFF, VX_QSTR_usage);

    uint8_t ids[USB_HID_MAX_REPORT_IDS_PER_DESCRIPTOR];
    uint8_t in_lens[USB_HID_MAX_REPORT_IDS_PER_DESCRIPTOR];
    uint8_t out_lens[USB_HID_MAX_REPORT_IDS_PER_DESCRIPTOR];
    size_t n = byte_list(args[ARG_report_ids].u_obj, ids, VX_QSTR_report_ids);
    size_t n_in = vx_obj_get_int(vx_obj_len(args[ARG_in_report_lengths].u_obj));
    size_t n_out = vx_obj_get_int(vx_obj_len(args[ARG_out_report_lengths].u_obj));
    if (n_in != n || n_out != n) {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("%q, %q, and %q must all be the same length"), VX_QSTR_report_ids,
                                 VX_QSTR_in_report_lengths, VX_QSTR_out_report_lengths);
    }
    byte_list(args[ARG_in_report_lengths].u_obj, in_lens, VX_QSTR_in_report_lengths);
    byte_list(args[ARG_out_report_lengths].u_obj, out_lens, VX_QSTR_out_report_lengths);
    for (size_t i = 0; i < n; i++) {
        if (ids[i] == 0 && n > 1) {
            vx_arg_validate_length(n, 1, VX_QSTR_report_ids);
        }
    }
    usb_hid_device_obj_t *self = vx_obj_malloc(usb_hid_device_obj_t, type);
    common_hal_usb_hid_device_construct(self, static_cast<const uint8_t *>(desc.buf), desc.len, (uint16_t)usage_page,
                                        (uint16_t)usage, n, ids, in_lens, out_lens);
    return VX_OBJ_FROM_PTR(self);
}

vx_int_t report_id_arg(vx_obj_t arg) {
    return arg == vx_const_none ? -1 : vx_obj_get_int(arg);
}

vx_obj_t device_send_report(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_self, ARG_report, ARG_report_id };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_self, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_report, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_report_id, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    usb_hid_device_obj_t *self = device_of(args[ARG_self].u_obj);
    vx_buffer_info_t info;
    vx_get_buffer_raise(args[ARG_report].u_obj, &info, VX_BUFFER_READ);
    uint8_t id = common_hal_usb_hid_device_validate_report_id(self, report_id_arg(args[ARG_report_id].u_obj));
    vx_arg_validate_length(info.len, common_hal_usb_hid_device_get_in_report_length(self, id), VX_QSTR_report);
    common_hal_usb_hid_device_send_report(self, static_cast<const uint8_t *>(info.buf), info.len, id);
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_KW(device_send_report_obj, 2, device_send_report);

vx_obj_t device_get_last_received_report(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_self, ARG_report_id };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_self, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_report_id, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    usb_hid_device_obj_t *self = device_of(args[ARG_self].u_obj);
    uint8_t id = common_hal_usb_hid_device_validate_report_id(self, report_id_arg(args[ARG_report_id].u_obj));
    return common_hal_usb_hid_device_get_last_received_report(self, id);
}
VX_DEFINE_CONST_FUN_OBJ_KW(device_get_last_received_report_obj, 1, device_get_last_received_report);

vx_obj_t device_get_usage_page(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_usb_hid_device_get_usage_page(device_of(self_in)));
}
VX_DEFINE_CONST_FUN_OBJ_1(device_get_usage_page_obj, device_get_usage_page);
const vx_obj_property_t device_usage_page_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&device_get_usage_page_obj), vx_const_none, vx_const_none}};

vx_obj_t device_get_usage(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_usb_hid_device_get_usage(device_of(self_in)));
}
VX_DEFINE_CONST_FUN_OBJ_1(device_get_usage_obj, device_get_usage);
const vx_obj_property_t device_usage_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&device_get_usage_obj), vx_const_none, vx_const_none}};

const vx_rom_map_elem_t device_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_send_report), VX_ROM_PTR(&device_send_report_obj)},
    {VX_ROM_QSTR(VX_QSTR_get_last_received_report), VX_ROM_PTR(&device_get_last_received_report_obj)},
    {VX_ROM_QSTR(VX_QSTR_usage_page), VX_ROM_PTR(&device_usage_page_obj)},
    {VX_ROM_QSTR(VX_QSTR_usage), VX_ROM_PTR(&device_usage_obj)},
    {VX_ROM_QSTR(VX_QSTR_KEYBOARD), VX_ROM_PTR(&usb_hid_device_keyboard_obj)},
    {VX_ROM_QSTR(VX_QSTR_MOUSE), VX_ROM_PTR(&usb_hid_device_mouse_obj)},
    {VX_ROM_QSTR(VX_QSTR_CONSUMER_CONTROL), VX_ROM_PTR(&usb_hid_device_consumer_control_obj)},
};
VX_DEFINE_CONST_DICT(device_locals_dict, device_locals_dict_table);

}  // namespace

VX_DEFINE_CONST_OBJ_TYPE(usb_hid_device_type, VX_QSTR_Device, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(device_make_new),
    vx_slot_locals_dict(&device_locals_dict));
