// The displayio module: the scene types and release_displays.
#include "shared-bindings/displayio/__init__.h"

#include "py/builtin.h"
#include "py/objfun.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/Colorspace.h"
#include "shared-bindings/displayio/Group.h"
#include "shared-bindings/displayio/OnDiskBitmap.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-bindings/displayio/TileGrid.h"
#include "supervisor/shared/display.h"

// Assembles the displayio module that Python imports: a constant table maps names to the scene
// types, to one function and to a terminal root group object. The types are defined elsewhere and
// only their addresses are taken here. The function passes straight to the native release and
// returns None, as a Python function must return some object.
static vx_obj_t displayio_release_displays() {
    common_hal_displayio_release_displays();
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_0(displayio_release_displays_obj, displayio_release_displays);

// The table is constant, so whatever it points to must exist for the whole run of the program.
static const vx_rom_map_elem_t displayio_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_displayio)},
    {VX_ROM_QSTR(VX_QSTR_Bitmap), VX_ROM_PTR(&displayio_bitmap_type)},
    {VX_ROM_QSTR(VX_QSTR_ColorConverter), VX_ROM_PTR(&displayio_colorconverter_type)},
    {VX_ROM_QSTR(VX_QSTR_Colorspace), VX_ROM_PTR(&displayio_colorspace_type)},
    {VX_ROM_QSTR(VX_QSTR_Group), VX_ROM_PTR(&displayio_group_type)},
    {VX_ROM_QSTR(VX_QSTR_OnDiskBitmap), VX_ROM_PTR(&displayio_ondiskbitmap_type)},
    {VX_ROM_QSTR(VX_QSTR_Palette), VX_ROM_PTR(&displayio_palette_type)},
    {VX_ROM_QSTR(VX_QSTR_TileGrid), VX_ROM_PTR(&displayio_tilegrid_type)},
    {VX_ROM_QSTR(VX_QSTR_release_displays), VX_ROM_PTR(&displayio_release_displays_obj)},
    {VX_ROM_QSTR(VX_QSTR_VELORIN_TERMINAL), VX_ROM_PTR(&supervisor_terminal_root_group)},
};
static VX_DEFINE_CONST_DICT(displayio_module_globals, displayio_module_globals_table);

// The globals field takes a pointer to a non-const dictionary, hence the cast. The dictionary
// itself stays constant and must not be written through this pointer.
const vx_obj_module_t displayio_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&displayio_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_displayio, displayio_module);
