// The ombrel module: const(), for programs written for other boards. The
// compiler folds const() of a constant; a call at run time returns its
// argument unchanged.
#include "py/builtin.h"
#include "py/runtime.h"

static vx_obj_t ombrel_const(vx_obj_t value) {
    return value;
}
static VX_DEFINE_CONST_FUN_OBJ_1(ombrel_const_obj, ombrel_const);

static const vx_rom_map_elem_t vx_module_ombrel_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_ombrel)},
    {VX_ROM_QSTR(VX_QSTR_const), VX_ROM_PTR(&ombrel_const_obj)},
};
static VX_DEFINE_CONST_DICT(vx_module_ombrel_globals, vx_module_ombrel_globals_table);

extern const vx_obj_module_t vx_module_ombrel;
const vx_obj_module_t vx_module_ombrel = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&vx_module_ombrel_globals)};
VX_REGISTER_MODULE(VX_QSTR_ombrel, vx_module_ombrel);
