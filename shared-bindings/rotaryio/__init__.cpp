// The rotaryio module.
#include "py/builtin.h"
#include "py/obj.h"
#include "shared-bindings/rotaryio/IncrementalEncoder.h"

// Publishes the module's name and its encoder class through a constant globals table, which is
// wrapped as a dict, placed in a module object and registered under the name rotaryio.
static const vx_rom_map_elem_t rotaryio_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_rotaryio)},
    {VX_ROM_QSTR(VX_QSTR_IncrementalEncoder), VX_ROM_PTR(&rotaryio_incrementalencoder_type)},
};
static VX_DEFINE_CONST_DICT(rotaryio_module_globals, rotaryio_module_globals_table);

extern const vx_obj_module_t rotaryio_module;
const vx_obj_module_t rotaryio_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&rotaryio_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_rotaryio, rotaryio_module);
