// The jpegio module: JPEG pictures into bitmaps.
#include "py/builtin.h"
#include "py/obj.h"
#include "py/runtime.h"
#include "shared-bindings/jpegio/JpegDecoder.h"

// Exposes the JpegDecoder class as the module's sole content besides its name; the decoding steps
// belong to that class.
static const vx_rom_map_elem_t jpegio_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_jpegio)},
    {VX_ROM_QSTR(VX_QSTR_JpegDecoder), VX_ROM_PTR(&jpegio_jpegdecoder_type)},
};
static VX_DEFINE_CONST_DICT(jpegio_module_globals, jpegio_module_globals_table);

// Needed for external linkage, because a const object is otherwise local to its source file.
extern const vx_obj_module_t jpegio_module;
const vx_obj_module_t jpegio_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&jpegio_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_jpegio, jpegio_module);
