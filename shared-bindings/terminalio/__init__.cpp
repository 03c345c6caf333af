// The terminalio module: the Terminal type and the built-in font.
#include "py/builtin.h"
#include "py/obj.h"
#include "py/runtime.h"
#include "shared-bindings/fontio/BuiltinFont.h"
#include "shared-bindings/terminalio/Terminal.h"

static const vx_rom_map_elem_t terminalio_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_terminalio)},
    {VX_ROM_QSTR(VX_QSTR_Terminal), VX_ROM_PTR(&terminalio_terminal_type)},
    {VX_ROM_QSTR(VX_QSTR_FONT), VX_ROM_PTR(&supervisor_terminal_font)},
};
static VX_DEFINE_CONST_DICT(terminalio_module_globals, terminalio_module_globals_table);

extern const vx_obj_module_t terminalio_module;
const vx_obj_module_t terminalio_module = {{&vx_type_module},
                                           const_cast<vx_obj_dict_t *>(&terminalio_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_terminalio, terminalio_module);
