// The audiofreeverb module: the reverberator.
#include "py/builtin.h"
#include "py/obj.h"
#include "shared-module/audiofreeverb/Freeverb.h"

// Maps the names Python sees in audiofreeverb to the Freeverb type and registers the module.
static const vx_rom_map_elem_t audiofreeverb_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_audiofreeverb)},
    {VX_ROM_QSTR(VX_QSTR_Freeverb), VX_ROM_PTR(&audiofreeverb_freeverb_type)},
};
static VX_DEFINE_CONST_DICT(audiofreeverb_module_globals, audiofreeverb_module_globals_table);

// Gives the const module object external linkage, which a namespace-scope const would not have by
// default in C++.
extern const vx_obj_module_t audiofreeverb_module;
const vx_obj_module_t audiofreeverb_module = {
    {&vx_type_module}, const_cast<vx_obj_dict_t *>(&audiofreeverb_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_audiofreeverb, audiofreeverb_module);
