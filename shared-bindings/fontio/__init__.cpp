// The fontio module: the firmware's built-in fonts and their glyph records.
#include "py/builtin.h"
#include "py/obj.h"
#include "py/runtime.h"
#include "shared-bindings/fontio/BuiltinFont.h"

// Publishes the fontio module, whose globals offer the BuiltinFont and Glyph types to Python.
static const vx_rom_map_elem_t fontio_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_fontio)},
    {VX_ROM_QSTR(VX_QSTR_BuiltinFont), VX_ROM_PTR(&fontio_builtinfont_type)},
    {VX_ROM_QSTR(VX_QSTR_Glyph), VX_ROM_PTR(&fontio_glyph_type)},
};
static VX_DEFINE_CONST_DICT(fontio_module_globals, fontio_module_globals_table);

extern const vx_obj_module_t fontio_module;
// The cast is needed because the module struct holds a non-const dict pointer, while the dict is
// const and must stay unwritten.
const vx_obj_module_t fontio_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&fontio_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_fontio, fontio_module);
