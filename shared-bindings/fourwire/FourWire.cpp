// fourwire.FourWire: the SPI display bus.
#include "shared-bindings/fourwire/FourWire.h"

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objfun.h"
#include "py/runtime.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/serial.h"

// Makes the SPI display bus usable from Python. Construction checks the SPI object and the numeric
// settings, claims a bus slot, then builds the bus inside an nlr frame so that a raise can return
// pins and slot. reset passes its result straight back as a bool. send checks its arguments, waits
// until a transaction can begin, and sends one command byte followed by the data before ending the
// transaction.
static vx_obj_t fourwire_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    // Used as indexes into args, so the order has to match allowed_args.
    enum { ARG_spi_bus, ARG_command, ARG_chip_select, ARG_reset, ARG_baudrate, ARG_polarity, ARG_phase };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_spi_bus, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_command, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_chip_select, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_reset, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_baudrate, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 24000000}},
        {VX_QSTR_polarity, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
        {VX_QSTR_phase, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // Checked ahead of the slot claim, so a wrong type or range raises with nothing to undo; the
    // conversion to busio_spi_obj_t further down also relies on this type check.
    vx_obj_t spi = vx_arg_validate_type(args[ARG_spi_bus].u_obj, &busio_spi_type, VX_QSTR_spi_bus);
    uint8_t polarity = (uint8_t)vx_arg_validate_int_range(args[ARG_polarity].u_int, 0, 1, VX_QSTR_polarity);
    uint8_t phase = (uint8_t)vx_arg_validate_int_range(args[ARG_phase].u_int, 0, 1, VX_QSTR_phase);
    vx_int_t baudrate = vx_arg_validate_int_min(args[ARG_baudrate].u_int, 1, VX_QSTR_baudrate);
    primary_display_bus_t *slot = allocate_display_bus_or_raise();
    fourwire_fourwire_obj_t *self = &slot->fourwire_bus;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        common_hal_fourwire_fourwire_construct(self, VX_OBJ_TO_PTR<busio_spi_obj_t>(spi), args[ARG_command].u_obj,
                                               args[ARG_chip_select].u_obj, args[ARG_reset].u_obj,
                                               (uint32_t)baudrate, polarity, phase);
        nlr_pop();
    } else {
        // A pin that could not be taken: what was taken goes back, and so
        // does the slot.
        common_hal_fourwire_fourwire_deinit(self);
        slot->base.type = &vx_type_NoneType;
        nlr_jump(nlr.ret_val);
    }
    // The type is set once construction has succeeded, and only then does the object go to Python.
    self->base.type = &fourwire_fourwire_type;
    return VX_OBJ_FROM_PTR(self);
}

static vx_obj_t fourwire_reset(vx_obj_t self_in) {
    return vx_obj_new_bool(common_hal_fourwire_fourwire_reset(self_in));
}
static VX_DEFINE_CONST_FUN_OBJ_1(fourwire_reset_obj, fourwire_reset);

static vx_obj_t fourwire_send(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_command, ARG_data, ARG_toggle_every_byte };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_command, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_data, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_toggle_every_byte, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
    };
    vx_obj_t self = pos_args[0];
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // Command and buffer are checked before the bus is taken, so a bad argument cannot leave a
    // transaction open.
    uint8_t command = (uint8_t)vx_arg_validate_int_range(args[ARG_command].u_int, 0, 255, VX_QSTR_command);
    vx_buffer_info_t info;
    vx_get_buffer_raise(args[ARG_data].u_obj, &info, VX_BUFFER_READ);
    // Both sends below use the same chip select behavior, chosen once from the flag.
    display_chip_select_behavior_t cs =
        args[ARG_toggle_every_byte].u_bool ? CHIP_SELECT_TOGGLE_EVERY_BYTE : CHIP_SELECT_UNTOUCHED;
    // The bus may be busy with a refresh: wait for it, keeping background
    // work (and the refresh itself) going.
    while (!common_hal_fourwire_fourwire_begin_transaction(self)) {
        // Pending exceptions can be raised here, which lets a keyboard interrupt end the wait; no
        // transaction is held at that point.
        vx_handle_pending(true);
        background_callback_run_all();
    }
    // The command byte is marked DISPLAY_COMMAND and the payload DISPLAY_DATA, both inside one
    // transaction so that a refresh does not come between them: command 42 with 4 bytes gives a
    // 1-byte send, then a 4-byte send.
    common_hal_fourwire_fourwire_send(self, DISPLAY_COMMAND, cs, &command, 1);
    common_hal_fourwire_fourwire_send(self, DISPLAY_DATA, cs, static_cast<const uint8_t *>(info.buf),
                                      (uint32_t)info.len);
    // Pairs with the successful begin above; without it the bus would stay taken and later waits
    // would not end.
    common_hal_fourwire_fourwire_end_transaction(self);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(fourwire_send_obj, 1, fourwire_send);

static const vx_rom_map_elem_t fourwire_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_reset), VX_ROM_PTR(&fourwire_reset_obj)},
    {VX_ROM_QSTR(VX_QSTR_send), VX_ROM_PTR(&fourwire_send_obj)},
};
static VX_DEFINE_CONST_DICT(fourwire_locals_dict, fourwire_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(fourwire_fourwire_type, VX_QSTR_FourWire, 0,
    vx_slot_make_new(fourwire_make_new),
    vx_slot_locals_dict(&fourwire_locals_dict));

static const vx_rom_map_elem_t fourwire_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_fourwire)},
    {VX_ROM_QSTR(VX_QSTR_FourWire), VX_ROM_PTR(&fourwire_fourwire_type)},
};
static VX_DEFINE_CONST_DICT(fourwire_module_globals, fourwire_module_globals_table);

// Needed for external linkage, which a const at namespace scope lacks by default in C++.
extern const vx_obj_module_t fourwire_module;
const vx_obj_module_t fourwire_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&fourwire_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_fourwire, fourwire_module);
