// The array module: the array type of typed elements.
#include "py/builtin.h"
#include "py/objarray.h"
#include "py/runtime.h"

// Publishes the array type under the importable name array: the read-only table backs a constant
// globals dict, the module object points at that dict, and the registration lists the module.
static const vx_rom_map_elem_t array_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_array)},
    {VX_ROM_QSTR(VX_QSTR_array), VX_ROM_PTR(&vx_type_array)},
};
static VX_DEFINE_CONST_DICT(array_module_globals, array_module_globals_table);

extern const vx_obj_module_t vx_module_array;
const vx_obj_module_t vx_module_array = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&array_module_globals)};
VX_REGISTER_EXTENSIBLE_MODULE(VX_QSTR_array, vx_module_array);
