// The audiomixer module table.
#include "py/builtin.h"
#include "py/obj.h"
#include "shared-module/audiomixer/Mixer.h"

// Publishes the audiomixer module to scripts: a constant name table exposes the Mixer and
// MixerVoice types, a constant dictionary wraps that table, and the module object holding the
// dictionary is registered under the audiomixer name.
static const vx_rom_map_elem_t audiomixer_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_audiomixer)},
    {VX_ROM_QSTR(VX_QSTR_Mixer), VX_ROM_PTR(&audiomixer_mixer_type)},
    {VX_ROM_QSTR(VX_QSTR_MixerVoice), VX_ROM_PTR(&audiomixer_mixervoice_type)},
};
static VX_DEFINE_CONST_DICT(audiomixer_module_globals, audiomixer_module_globals_table);

extern const vx_obj_module_t audiomixer_module;
const vx_obj_module_t audiomixer_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&audiomixer_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_audiomixer, audiomixer_module);
