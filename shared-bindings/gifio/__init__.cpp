// The gifio module: GIF animations played from files (where the build has
// the GIF decoding library) and written from bitmaps.
#include "py/builtin.h"
#include "py/obj.h"
#include "py/runtime.h"
#include "shared-bindings/gifio/GifWriter.h"
#if VX_WITH_GIFLIB
#include "shared-bindings/gifio/OnDiskGif.h"
#endif

static const vx_rom_map_elem_t gifio_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_gifio)},
    {VX_ROM_QSTR(VX_QSTR_GifWriter), VX_ROM_PTR(&gifio_gifwriter_type)},
#if VX_WITH_GIFLIB
    {VX_ROM_QSTR(VX_QSTR_OnDiskGif), VX_ROM_PTR(&gifio_ondiskgif_type)},
#endif
};
static VX_DEFINE_CONST_DICT(gifio_module_globals, gifio_module_globals_table);

extern const vx_obj_module_t gifio_module;
const vx_obj_module_t gifio_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&gifio_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_gifio, gifio_module);
