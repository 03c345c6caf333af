// usb_cdc.Serial: the stream methods (read, readinto, readline, readlines,
// write, flush) over the port, its queue sizes, buffer resets, time-outs
// and connection state. There is no constructor: the objects are the
// module's console and data ports.
#include "shared-bindings/usb_cdc/Serial.h"

#include "py/argcheck.h"
#include "py/moderrno.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stream.h"

namespace {

usb_cdc_serial_obj_t *serial_of(vx_obj_t self_in) {
    return VX_OBJ_TO_PTR<usb_cdc_serial_obj_t>(self_in);
}

// A read of no bytes returns at once.
vx_uint_t serial_read(vx_obj_t self_in, void *buf, vx_uint_t size, int *errcode) {
    if (size == 0) {
        return 0;
    }
    return common_hal_usb_cdc_serial_read(serial_of(self_in), static_cast<uint8_t *>(buf), size, errcode);
}

vx_uint_t serial_write(vx_obj_t self_in, const void *buf, vx_uint_t size, int *errcode) {
    return common_hal_usb_cdc_serial_write(serial_of(self_in), static_cast<const uint8_t *>(buf), size, errcode);
}

// Flush succeeds; poll reports readable when bytes wait and writable
// always.
vx_uint_t serial_ioctl(vx_obj_t self_in, vx_uint_t request, uintptr_t arg, int *errcode) {
    usb_cdc_serial_obj_t *self = serial_of(self_in);
    switch (request) {
        case VX_STREAM_FLUSH:
            return 0;
        case VX_STREAM_POLL: {
            vx_uint_t ret = 0;
            if ((arg & VX_STREAM_POLL_RD) && common_hal_usb_cdc_serial_get_in_waiting(self) > 0) {
                ret |= VX_STREAM_POLL_RD;
            }
            if (arg & VX_STREAM_POLL_WR) {
                ret |= VX_STREAM_POLL_WR;
            }
            return ret;
        }
        default:
            *errcode = VX_EINVAL;
            return VX_STREAM_ERROR;
    }
}

vx_obj_t serial_get_in_waiting(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_usb_cdc_serial_get_in_waiting(serial_of(self_in)));
}
VX_DEFINE_CONST_FUN_OBJ_1(serial_get_in_waiting_obj, serial_get_in_waiting);
const vx_obj_property_t serial_in_waiting_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&serial_get_in_waiting_obj), vx_const_none, vx_const_none}};

vx_obj_t serial_get_out_waiting(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_usb_cdc_serial_get_out_waiting(serial_of(self_in)));
}
VX_DEFINE_CONST_FUN_OBJ_1(serial_get_out_waiting_obj, serial_get_out_waiting);
const vx_obj_property_t serial_out_waiting_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&serial_get_out_waiting_obj), vx_const_none, vx_const_none}};

vx_obj_t serial_reset_input_buffer(vx_obj_t self_in) {
    common_hal_usb_cdc_serial_reset_input_buffer(serial_of(self_in));
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_1(serial_reset_input_buffer_obj, serial_reset_input_buffer);

vx_obj_t serial_reset_output_buffer(vx_obj_t self_in) {
    common_hal_usb_cdc_serial_reset_output_buffer(serial_of(self_in));
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_1(serial_reset_output_buffer_obj, serial_reset_output_buffer);

// Seconds as a float, None for waiting for ever.
vx_obj_t seconds_or_none(vx_float_t s) {
    return s < 0 ? vx_const_none : vx_obj_new_float(s);
}

vx_float_t seconds_arg(vx_obj_t value, qstr name) {
    if (value == vx_const_none) {
        return -1;
    }
    return vx_arg_validate_obj_float_non_negative(value, 0, name);
}

vx_obj_t serial_get_timeout(vx_obj_t self_in) {
    return seconds_or_none(common_hal_usb_cdc_serial_get_timeout(serial_of(self_in)));
}
VX_DEFINE_CONST_FUN_OBJ_1(serial_get_timeout_obj, serial_get_timeout);

vx_obj_t serial_set_timeout(vx_obj_t self_in, vx_obj_t value) {
    common_hal_usb_cdc_serial_set_timeout(serial_of(self_in), seconds_arg(value, VX_QSTR_timeout));
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_2(serial_set_timeout_obj, serial_set_timeout);
const vx_obj_property_t serial_timeout_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&serial_get_timeout_obj), VX_ROM_PTR(&serial_set_timeout_obj), vx_const_none}};

vx_obj_t serial_get_write_timeout(vx_obj_t self_in) {
    return seconds_or_none(common_hal_usb_cdc_serial_get_write_timeout(serial_of(self_in)));
}
VX_DEFINE_CONST_FUN_OBJ_1(serial_get_write_timeout_obj, serial_get_write_timeout);

vx_obj_t serial_set_write_timeout(vx_obj_t self_in, vx_obj_t value) {
    common_hal_usb_cdc_serial_set_write_timeout(serial_of(self_in), seconds_arg(value, VX_QSTR_write_timeout));
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_2(serial_set_write_timeout_obj, serial_set_write_timeout);
const vx_obj_property_t serial_write_timeout_obj = {
    {&vx_type_property},
    {VX_ROM_PTR(&serial_get_write_timeout_obj), VX_ROM_PTR(&serial_set_write_timeout_obj), vx_const_none}};

vx_obj_t serial_get_connected(vx_obj_t self_in) {
    return vx_obj_new_bool(common_hal_usb_cdc_serial_get_connected(serial_of(self_in)));
}
VX_DEFINE_CONST_FUN_OBJ_1(serial_get_connected_obj, serial_get_connected);
const vx_obj_property_t serial_connected_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&serial_get_connected_obj), vx_const_none, vx_const_none}};

const vx_rom_map_elem_t serial_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_read), VX_ROM_PTR(&vx_stream_read_obj)},
    {VX_ROM_QSTR(VX_QSTR_readinto), VX_ROM_PTR(&vx_stream_readinto_obj)},
    {VX_ROM_QSTR(VX_QSTR_readline), VX_ROM_PTR(&vx_stream_unbuffered_readline_obj)},
    {VX_ROM_QSTR(VX_QSTR_readlines), VX_ROM_PTR(&vx_stream_unbuffered_readlines_obj)},
    {VX_ROM_QSTR(VX_QSTR_write), VX_ROM_PTR(&vx_stream_write_obj)},
    {VX_ROM_QSTR(VX_QSTR_flush), VX_ROM_PTR(&vx_stream_flush_obj)},
    {VX_ROM_QSTR(VX_QSTR_in_waiting), VX_ROM_PTR(&serial_in_waiting_obj)},
    {VX_ROM_QSTR(VX_QSTR_out_waiting), VX_ROM_PTR(&serial_out_waiting_obj)},
    {VX_ROM_QSTR(VX_QSTR_reset_input_buffer), VX_ROM_PTR(&serial_reset_input_buffer_obj)},
    {VX_ROM_QSTR(VX_QSTR_reset_output_buffer), VX_ROM_PTR(&serial_reset_output_buffer_obj)},
    {VX_ROM_QSTR(VX_QSTR_timeout), VX_ROM_PTR(&serial_timeout_obj)},
    {VX_ROM_QSTR(VX_QSTR_write_timeout), VX_ROM_PTR(&serial_write_timeout_obj)},
    {VX_ROM_QSTR(VX_QSTR_connected), VX_ROM_PTR(&serial_connected_obj)},
};
VX_DEFINE_CONST_DICT(serial_locals_dict, serial_locals_dict_table);

const vx_stream_p_t serial_stream_p = {VX_STREAM_PROTOCOL_ID, serial_read, serial_write, serial_ioctl, 0, 0, 0, 0};

}  // namespace

VX_DEFINE_CONST_OBJ_TYPE(usb_cdc_serial_type, VX_QSTR_Serial, TYPE_FLAG_ITER_IS_STREAM | TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_iter(&vx_stream_iter_custom),
    vx_slot_protocol(&serial_stream_p),
    vx_slot_locals_dict(&serial_locals_dict));
