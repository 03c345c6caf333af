// The halvane_bus_device package: its two submodules.
#include "py/builtin.h"
#include "py/obj.h"
#include "shared-bindings/halvane_bus_device/I2CDevice.h"
#include "shared-bindings/halvane_bus_device/SPIDevice.h"

// Ties the two device submodules together as attributes of one package, whose table points at
// module objects defined with their own classes.
static const vx_rom_map_elem_t halvane_bus_device_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_halvane_bus_device)},
    {VX_ROM_QSTR(VX_QSTR_i2c_device), VX_ROM_PTR(&halvane_bus_device_i2c_device_module)},
    {VX_ROM_QSTR(VX_QSTR_spi_device), VX_ROM_PTR(&halvane_bus_device_spi_device_module)},
};
static VX_DEFINE_CONST_DICT(halvane_bus_device_module_globals, halvane_bus_device_module_globals_table);

// A const object has internal linkage in C++ unless declared extern first, so this line keeps the
// module visible to other source files.
extern const vx_obj_module_t halvane_bus_device_module;
const vx_obj_module_t halvane_bus_device_module = {
    {&vx_type_module}, const_cast<vx_obj_dict_t *>(&halvane_bus_device_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_halvane_bus_device, halvane_bus_device_module);
