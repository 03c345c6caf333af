// halvane_bus_device.spi_device: the SPIDevice class and its module.
#include "shared-bindings/halvane_bus_device/SPIDevice.h"

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objfun.h"
#include "py/runtime.h"

// Binds a chip-selected SPI peripheral to Python as a context manager. The constructor checks the
// arguments, stores them in the object and prepares the chip select pin; it does not touch the
// bus. A with statement then reaches the enter and exit wrappers, which hand the object to the
// common_hal functions, and these work from the stored settings. The same object can therefore
// serve one transaction after another without being given its settings again.
static vx_obj_t spidevice_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    enum { ARG_spi, ARG_chip_select, ARG_cs_active_value, ARG_baudrate, ARG_polarity, ARG_phase, ARG_extra_clocks };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_spi, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_chip_select, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_cs_active_value, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
        {VX_QSTR_baudrate, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 100000}},
        {VX_QSTR_polarity, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
        {VX_QSTR_phase, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
        {VX_QSTR_extra_clocks, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // None is accepted and means no chip select; an object of another type raises here, before
    // anything is allocated.
    vx_obj_t cs = vx_arg_validate_type_or_none(args[ARG_chip_select].u_obj, &digitalio_digitalinout_type,
                                               VX_QSTR_chip_select);
    halvane_bus_device_spidevice_obj_t *self = vx_obj_malloc(halvane_bus_device_spidevice_obj_t, type);
    self->spi = args[ARG_spi].u_obj;
    self->chip_select = cs == vx_const_none ? nullptr : VX_OBJ_TO_PTR<digitalio_digitalinout_obj_t>(cs);
    self->cs_active_value = args[ARG_cs_active_value].u_bool;
    // The minimum is checked on the signed value before the cast: a baudrate of -1 would otherwise
    // turn into 4294967295.
    self->baudrate = (uint32_t)vx_arg_validate_int_min(args[ARG_baudrate].u_int, 1, VX_QSTR_baudrate);
    self->polarity = (uint8_t)vx_arg_validate_int_range(args[ARG_polarity].u_int, 0, 1, VX_QSTR_polarity);
    self->phase = (uint8_t)vx_arg_validate_int_range(args[ARG_phase].u_int, 0, 1, VX_QSTR_phase);
    // The range matches the uint8_t field; without the check 256 would be stored as 0.
    self->extra_clocks = (uint8_t)vx_arg_validate_int_range(args[ARG_extra_clocks].u_int, 0, 255,
                                                            VX_QSTR_extra_clocks);
    // Without a chip select there is no pin to set up. A given one must still own its pin, so a
    // deinitialised object raises before the pin is driven.
    if (self->chip_select != nullptr) {
        if (common_hal_digitalio_digitalinout_deinited(self->chip_select)) {
            raise_deinited_error();
        }
        common_hal_digitalio_digitalinout_switch_to_output(self->chip_select, true, DRIVE_MODE_PUSH_PULL);
    }
    return VX_OBJ_FROM_PTR(self);
}

static vx_obj_t spidevice_enter(vx_obj_t self_in) {
    return common_hal_halvane_bus_device_spidevice_enter(VX_OBJ_TO_PTR<halvane_bus_device_spidevice_obj_t>(self_in));
}
static VX_DEFINE_CONST_FUN_OBJ_1(spidevice_enter_obj, spidevice_enter);

// Takes self and the three exception values Python passes to __exit__, hence exactly 4 arguments.
// The exception values are ignored, and returning None lets an exception from the with body carry
// on.
static vx_obj_t spidevice_exit(size_t n_args, const vx_obj_t *args) {
    common_hal_halvane_bus_device_spidevice_exit(VX_OBJ_TO_PTR<halvane_bus_device_spidevice_obj_t>(args[0]));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(spidevice_exit_obj, 4, 4, spidevice_exit);

static const vx_rom_map_elem_t spidevice_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___enter__), VX_ROM_PTR(&spidevice_enter_obj)},
    {VX_ROM_QSTR(VX_QSTR___exit__), VX_ROM_PTR(&spidevice_exit_obj)},
};
static VX_DEFINE_CONST_DICT(spidevice_locals, spidevice_locals_table);

VX_DEFINE_CONST_OBJ_TYPE(halvane_bus_device_spidevice_type, VX_QSTR_SPIDevice, 0,
                         vx_slot_make_new(spidevice_make_new), vx_slot_locals_dict(&spidevice_locals));

static const vx_rom_map_elem_t spi_device_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_halvane_bus_device_dot_spi_device)},
    {VX_ROM_QSTR(VX_QSTR_SPIDevice), VX_ROM_PTR(&halvane_bus_device_spidevice_type)},
};
static VX_DEFINE_CONST_DICT(spi_device_module_globals, spi_device_module_globals_table);

const vx_obj_module_t halvane_bus_device_spi_device_module = {
    {&vx_type_module}, const_cast<vx_obj_dict_t *>(&spi_device_module_globals)};
// Registered under its full dotted name, in addition to being an attribute of the package.
VX_REGISTER_MODULE(VX_QSTR_halvane_bus_device_dot_spi_device, halvane_bus_device_spi_device_module);
