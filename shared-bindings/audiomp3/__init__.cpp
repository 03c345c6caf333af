// The audiomp3 module table.
#include "py/builtin.h"
#include "py/obj.h"
#include "shared-bindings/audiomp3/MP3Decoder.h"

// Makes the decoder type importable as audiomp3.MP3Decoder by placing it in a constant globals
// dictionary, which the module object carries and the final registration ties to the audiomp3
// name.
static const vx_rom_map_elem_t audiomp3_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_audiomp3)},
    {VX_ROM_QSTR(VX_QSTR_MP3Decoder), VX_ROM_PTR(&audiomp3_mp3file_type)},
};
static VX_DEFINE_CONST_DICT(audiomp3_module_globals, audiomp3_module_globals_table);

extern const vx_obj_module_t audiomp3_module;
const vx_obj_module_t audiomp3_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&audiomp3_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_audiomp3, audiomp3_module);
