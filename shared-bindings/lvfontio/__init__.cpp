// The lvfontio module: fonts read from files.
#include "py/builtin.h"
#include "py/obj.h"
#include "py/runtime.h"
#include "shared-bindings/lvfontio/OnDiskFont.h"

// Exposes the OnDiskFont class to Python as the module's one entry besides its name.
static const vx_rom_map_elem_t lvfontio_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_lvfontio)},
    {VX_ROM_QSTR(VX_QSTR_OnDiskFont), VX_ROM_PTR(&lvfontio_ondiskfont_type)},
};
static VX_DEFINE_CONST_DICT(lvfontio_module_globals, lvfontio_module_globals_table);

// Declared extern first because a const object would otherwise be visible in this source file
// alone.
extern const vx_obj_module_t lvfontio_module;
const vx_obj_module_t lvfontio_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&lvfontio_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_lvfontio, lvfontio_module);
