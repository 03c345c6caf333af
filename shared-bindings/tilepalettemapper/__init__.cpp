// The tilepalettemapper module.
#include "py/builtin.h"
#include "py/obj.h"
#include "py/runtime.h"
#include "shared-bindings/tilepalettemapper/TilePaletteMapper.h"

static const vx_rom_map_elem_t tilepalettemapper_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_tilepalettemapper)},
    {VX_ROM_QSTR(VX_QSTR_TilePaletteMapper), VX_ROM_PTR(&tilepalettemapper_tilepalettemapper_type)},
};
static VX_DEFINE_CONST_DICT(tilepalettemapper_module_globals, tilepalettemapper_module_globals_table);

extern const vx_obj_module_t tilepalettemapper_module;
const vx_obj_module_t tilepalettemapper_module = {{&vx_type_module},
                                                  const_cast<vx_obj_dict_t *>(&tilepalettemapper_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_tilepalettemapper, tilepalettemapper_module);
