// The audiodelays module: the delay effects and the pitch shifters.
#include "py/builtin.h"
#include "py/obj.h"
#include "py/runtime.h"
#include "shared-module/audiodelays/Chorus.h"
#include "shared-module/audiodelays/Echo.h"
#include "shared-module/audiodelays/Flanger.h"
#include "shared-module/audiodelays/MultiTapDelay.h"
#include "shared-module/audiodelays/PitchShift.h"

// Publishes the delay and pitch effects as one Python module. The table maps each public name to a
// type record defined with that effect, so importing the module gives access to constructors and
// creates no effect itself.
static const vx_rom_map_elem_t audiodelays_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_audiodelays)},
    {VX_ROM_QSTR(VX_QSTR_Echo), VX_ROM_PTR(&audiodelays_echo_type)},
    {VX_ROM_QSTR(VX_QSTR_MultiTapDelay), VX_ROM_PTR(&audiodelays_multi_tap_delay_type)},
    {VX_ROM_QSTR(VX_QSTR_Chorus), VX_ROM_PTR(&audiodelays_chorus_type)},
    {VX_ROM_QSTR(VX_QSTR_Flanger), VX_ROM_PTR(&audiodelays_flanger_type)},
    {VX_ROM_QSTR(VX_QSTR_PitchShift), VX_ROM_PTR(&audiodelays_pitch_shift_type)},
    {VX_ROM_QSTR(VX_QSTR_GranularPitchShift), VX_ROM_PTR(&audiodelays_granular_pitch_shift_type)},
};
static VX_DEFINE_CONST_DICT(audiodelays_module_globals, audiodelays_module_globals_table);

// A const object at namespace scope has internal linkage in C++. No included header is relied on
// to declare this one, so the extern line gives it external linkage before the definition.
extern const vx_obj_module_t audiodelays_module;
const vx_obj_module_t audiodelays_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&audiodelays_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_audiodelays, audiodelays_module);
