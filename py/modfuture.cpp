// The __future__ module: the feature names programs import from it. Every
// feature is always on in this interpreter, so each name is just True and
// importing it changes nothing.
#include "py/builtin.h"
#include "py/runtime.h"

static const vx_rom_map_elem_t vx_module___future___globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR___future__)},
    {VX_ROM_QSTR(VX_QSTR_absolute_import), vx_const_true},
    {VX_ROM_QSTR(VX_QSTR_annotations), vx_const_true},
    {VX_ROM_QSTR(VX_QSTR_division), vx_const_true},
    {VX_ROM_QSTR(VX_QSTR_generator_stop), vx_const_true},
    {VX_ROM_QSTR(VX_QSTR_generators), vx_const_true},
    {VX_ROM_QSTR(VX_QSTR_nested_scopes), vx_const_true},
    {VX_ROM_QSTR(VX_QSTR_print_function), vx_const_true},
    {VX_ROM_QSTR(VX_QSTR_unicode_literals), vx_const_true},
    {VX_ROM_QSTR(VX_QSTR_with_statement), vx_const_true},
};
static VX_DEFINE_CONST_DICT(vx_module___future___globals, vx_module___future___globals_table);

extern const vx_obj_module_t vx_module___future__;
const vx_obj_module_t vx_module___future__ = {{&vx_type_module},
    const_cast<vx_obj_dict_t *>(&vx_module___future___globals)};
VX_REGISTER_MODULE(VX_QSTR___future__, vx_module___future__);
