// The rainbowio module table.
#include "shared-bindings/rainbowio/__init__.h"

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objfun.h"
#include "py/runtime.h"

// Wraps colorwheel for Python and publishes it as the module's one function. The position is taken
// as a float, so whole and fractional numbers both work, and the result fits a small int because
// the largest colour, 0xFFFFFF, is 16777215.
static vx_obj_t rainbowio_colorwheel(vx_obj_t n) {
    return VX_OBJ_NEW_SMALL_INT(colorwheel(vx_obj_get_float(n)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(rainbowio_colorwheel_obj, rainbowio_colorwheel);

static const vx_rom_map_elem_t rainbowio_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_rainbowio)},
    {VX_ROM_QSTR(VX_QSTR_colorwheel), VX_ROM_PTR(&rainbowio_colorwheel_obj)},
};
static VX_DEFINE_CONST_DICT(rainbowio_module_globals, rainbowio_module_globals_table);

const vx_obj_module_t rainbowio_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&rainbowio_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_rainbowio, rainbowio_module);
