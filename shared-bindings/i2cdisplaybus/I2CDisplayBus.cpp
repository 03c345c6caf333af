// i2cdisplaybus.I2CDisplayBus: the I2C display bus.
#include "shared-bindings/i2cdisplaybus/I2CDisplayBus.h"

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objfun.h"
#include "py/runtime.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/shared/background_callback.h"

// Makes an I2C display bus available to Python, with a reset and a raw command send. The bus
// object is not allocated on its own but lives inside a display bus slot, which the constructor
// claims, fills in and gives up again if construction fails. Sending goes through
// begin_transaction, two sends and end_transaction, so the command and its data travel under one
// hold of the bus.
static vx_obj_t i2cdisplaybus_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                       const vx_obj_t *all_args) {
    enum { ARG_i2c_bus, ARG_device_address, ARG_reset };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_i2c_bus, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_device_address, VX_ARG_INT | VX_ARG_KW_ONLY | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_reset, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_obj_t i2c = vx_arg_validate_type(args[ARG_i2c_bus].u_obj, &busio_i2c_type, VX_QSTR_i2c_bus);
    // I2C addresses here are 7 bits wide, 0 to 127, without the read/write bit.
    uint16_t address =
        (uint16_t)vx_arg_validate_int_range(args[ARG_device_address].u_int, 0, 127, VX_QSTR_device_address);
    // Claimed after the arguments are checked, so a bad argument raises with no slot to give back.
    primary_display_bus_t *slot = allocate_display_bus_or_raise();
    i2cdisplaybus_i2cdisplaybus_obj_t *self = &slot->i2cdisplay_bus;
    nlr_buf_t nlr;
    // Catches an exception from the constructor below, since a plain raise would leave the slot
    // taken by a half-built bus.
    if (nlr_push(&nlr) == 0) {
        common_hal_i2cdisplaybus_i2cdisplaybus_construct(self, VX_OBJ_TO_PTR<busio_i2c_obj_t>(i2c), address,
                                                         args[ARG_reset].u_obj);
        nlr_pop();
    } else {
        // Undo in order: release what the bus holds, mark the slot with the None type, then raise
        // the same exception again for the caller.
        common_hal_i2cdisplaybus_i2cdisplaybus_deinit(self);
        slot->base.type = &vx_type_NoneType;
        nlr_jump(nlr.ret_val);
    }
    // Set after construction succeeded, so the slot does not carry the bus type while the bus is
    // still being built.
    self->base.type = &i2cdisplaybus_i2cdisplaybus_type;
    return VX_OBJ_FROM_PTR(self);
}

static vx_obj_t i2cdisplaybus_reset(vx_obj_t self_in) {
    return vx_obj_new_bool(common_hal_i2cdisplaybus_i2cdisplaybus_reset(self_in));
}
static VX_DEFINE_CONST_FUN_OBJ_1(i2cdisplaybus_reset_obj, i2cdisplaybus_reset);

static vx_obj_t i2cdisplaybus_send(vx_obj_t self, vx_obj_t command_obj, vx_obj_t data) {
    uint8_t command = (uint8_t)vx_arg_validate_int_range(vx_obj_get_int(command_obj), 0, 255, VX_QSTR_command);
    vx_buffer_info_t info;
    // Fetched before the transaction begins: an object without a buffer raises here while the bus
    // is not yet held.
    vx_get_buffer_raise(data, &info, VX_BUFFER_READ);
    // Waits until the bus can be had. Pending work is handled on each turn, so Ctrl-C can break
    // the wait by raising, and background callbacks keep running meanwhile.
    while (!common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction(self)) {
        vx_handle_pending(true);
        background_callback_run_all();
    }
    // The command goes out as one byte marked DISPLAY_COMMAND, then the buffer as DISPLAY_DATA.
    // With command 5 and three bytes of data, the lengths are 1 and 3.
    common_hal_i2cdisplaybus_i2cdisplaybus_send(self, DISPLAY_COMMAND, CHIP_SELECT_UNTOUCHED, &command, 1);
    common_hal_i2cdisplaybus_i2cdisplaybus_send(self, DISPLAY_DATA, CHIP_SELECT_UNTOUCHED,
                                                static_cast<const uint8_t *>(info.buf), (uint32_t)info.len);
    common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction(self);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_3(i2cdisplaybus_send_obj, i2cdisplaybus_send);

static const vx_rom_map_elem_t i2cdisplaybus_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_reset), VX_ROM_PTR(&i2cdisplaybus_reset_obj)},
    {VX_ROM_QSTR(VX_QSTR_send), VX_ROM_PTR(&i2cdisplaybus_send_obj)},
};
static VX_DEFINE_CONST_DICT(i2cdisplaybus_locals_dict, i2cdisplaybus_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(i2cdisplaybus_i2cdisplaybus_type, VX_QSTR_I2CDisplayBus, 0,
    vx_slot_make_new(i2cdisplaybus_make_new),
    vx_slot_locals_dict(&i2cdisplaybus_locals_dict));

static const vx_rom_map_elem_t i2cdisplaybus_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_i2cdisplaybus)},
    {VX_ROM_QSTR(VX_QSTR_I2CDisplayBus), VX_ROM_PTR(&i2cdisplaybus_i2cdisplaybus_type)},
};
static VX_DEFINE_CONST_DICT(i2cdisplaybus_module_globals, i2cdisplaybus_module_globals_table);

extern const vx_obj_module_t i2cdisplaybus_module;
const vx_obj_module_t i2cdisplaybus_module = {{&vx_type_module},
                                              const_cast<vx_obj_dict_t *>(&i2cdisplaybus_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_i2cdisplaybus, i2cdisplaybus_module);
