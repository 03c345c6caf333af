// The sdcardio module table.
#include "py/builtin.h"
#include "py/runtime.h"
#include "shared-bindings/sdcardio/SDCard.h"

// Maps the module's name and its SDCard class into a constant globals dict, then wraps that dict
// in a module object registered under the name sdcardio.
static const vx_rom_map_elem_t sdcardio_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_sdcardio)},
    {VX_ROM_QSTR(VX_QSTR_SDCard), VX_ROM_PTR(&sdcardio_SDCard_type)},
};
static VX_DEFINE_CONST_DICT(sdcardio_module_globals, sdcardio_module_globals_table);

extern const vx_obj_module_t sdcardio_module;
const vx_obj_module_t sdcardio_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&sdcardio_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_sdcardio, sdcardio_module);
