// The sharpdisplay module: memory LCDs as framebuffers.
#include "py/builtin.h"
#include "py/obj.h"
#include "py/runtime.h"
#include "shared-bindings/sharpdisplay/SharpMemoryFramebuffer.h"

// Lists the module's name and its framebuffer class in a constant globals table, then builds the
// module object from it and registers that.
static const vx_rom_map_elem_t sharpdisplay_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_sharpdisplay)},
    {VX_ROM_QSTR(VX_QSTR_SharpMemoryFramebuffer), VX_ROM_PTR(&sharpdisplay_framebuffer_type)},
};
static VX_DEFINE_CONST_DICT(sharpdisplay_module_globals, sharpdisplay_module_globals_table);

// Gives the object external linkage; a const at namespace scope would otherwise be private to this
// file.
extern const vx_obj_module_t sharpdisplay_module;
const vx_obj_module_t sharpdisplay_module = {{&vx_type_module},
                                             const_cast<vx_obj_dict_t *>(&sharpdisplay_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_sharpdisplay, sharpdisplay_module);
