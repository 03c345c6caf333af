// The digitalio module.
#include "py/builtin.h"
#include "py/obj.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

// Publishes the digitalio module: a constant table maps the module's name and its four classes to
// objects defined elsewhere, and the module object built over that table is registered under the
// same name.
static const vx_rom_map_elem_t digitalio_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_digitalio)},
    {VX_ROM_QSTR(VX_QSTR_DigitalInOut), VX_ROM_PTR(&digitalio_digitalinout_type)},
    {VX_ROM_QSTR(VX_QSTR_Direction), VX_ROM_PTR(&digitalio_direction_type)},
    {VX_ROM_QSTR(VX_QSTR_DriveMode), VX_ROM_PTR(&digitalio_drive_mode_type)},
    {VX_ROM_QSTR(VX_QSTR_Pull), VX_ROM_PTR(&digitalio_pull_type)},
};
static VX_DEFINE_CONST_DICT(digitalio_module_globals, digitalio_module_globals_table);

extern const vx_obj_module_t digitalio_module;
// The const_cast only fits the pointer type of the globals field; the dictionary stays constant,
// so nothing may write through it.
const vx_obj_module_t digitalio_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&digitalio_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_digitalio, digitalio_module);
