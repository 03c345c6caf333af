// The audiofilters module: the filter, phaser and distortion effects.
#include "py/builtin.h"
#include "py/obj.h"
#include "shared-module/audiofilters/Distortion.h"
#include "shared-module/audiofilters/Filter.h"
#include "shared-module/audiofilters/Phaser.h"

// Maps the names Python sees in audiofilters to the three effect types and the mode type, then
// registers the module under that name.
static const vx_rom_map_elem_t audiofilters_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_audiofilters)},
    {VX_ROM_QSTR(VX_QSTR_Filter), VX_ROM_PTR(&audiofilters_filter_type)},
    {VX_ROM_QSTR(VX_QSTR_Phaser), VX_ROM_PTR(&audiofilters_phaser_type)},
    {VX_ROM_QSTR(VX_QSTR_Distortion), VX_ROM_PTR(&audiofilters_distortion_type)},
    {VX_ROM_QSTR(VX_QSTR_DistortionMode), VX_ROM_PTR(&audiofilters_distortion_mode_type)},
};
static VX_DEFINE_CONST_DICT(audiofilters_module_globals, audiofilters_module_globals_table);

// A const object at namespace scope has internal linkage in C++; this earlier extern declaration
// gives the definition below external linkage.
extern const vx_obj_module_t audiofilters_module;
const vx_obj_module_t audiofilters_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&audiofilters_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_audiofilters, audiofilters_module);
