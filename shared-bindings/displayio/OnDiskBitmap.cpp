// displayio.OnDiskBitmap(file): a BMP file shown through a tile grid.
#include "shared-bindings/displayio/OnDiskBitmap.h"

#include "py/argcheck.h"
#include "py/objproperty.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/file_arg.h"

// Exposes a BMP image held in a file to Python as a read-only object. Construction takes exactly
// one positional argument, resolves it to a file and hands that file to the native constructor,
// which fills in the freshly allocated object. From then on the properties fetch the size and the
// pixel shader from the native object, and no pixel is read here.
static vx_obj_t ondiskbitmap_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(1, 1, false));
    // The argument is resolved before the object is allocated, so an argument that raises leaves
    // no half-built bitmap behind.
    vx_obj_t file = displayio_binary_file_arg(args[0]);
    displayio_ondiskbitmap_t *self = vx_obj_malloc(displayio_ondiskbitmap_t, type);
    common_hal_displayio_ondiskbitmap_construct(self, file);
    return VX_OBJ_FROM_PTR(self);
}

static displayio_ondiskbitmap_t *native(vx_obj_t self_in) {
    return VX_OBJ_TO_PTR<displayio_ondiskbitmap_t>(self_in);
}

static vx_obj_t ondiskbitmap_get_width(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_displayio_ondiskbitmap_get_width(native(self_in)));
}
VX_PROPERTY_GETTER(ondiskbitmap_width_obj, ondiskbitmap_get_width);

static vx_obj_t ondiskbitmap_get_height(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_displayio_ondiskbitmap_get_height(native(self_in)));
}
VX_PROPERTY_GETTER(ondiskbitmap_height_obj, ondiskbitmap_get_height);

static vx_obj_t ondiskbitmap_get_pixel_shader(vx_obj_t self_in) {
    return common_hal_displayio_ondiskbitmap_get_pixel_shader(native(self_in));
}
VX_PROPERTY_GETTER(ondiskbitmap_pixel_shader_obj, ondiskbitmap_get_pixel_shader);

// These properties have getters only. A tile grid works out its tile layout from the size once, so
// that layout relies on the size staying fixed.
static const vx_rom_map_elem_t ondiskbitmap_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_width), VX_ROM_PTR(&ondiskbitmap_width_obj)},
    {VX_ROM_QSTR(VX_QSTR_height), VX_ROM_PTR(&ondiskbitmap_height_obj)},
    {VX_ROM_QSTR(VX_QSTR_pixel_shader), VX_ROM_PTR(&ondiskbitmap_pixel_shader_obj)},
};
static VX_DEFINE_CONST_DICT(ondiskbitmap_locals_dict, ondiskbitmap_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(displayio_ondiskbitmap_type, VX_QSTR_OnDiskBitmap, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(ondiskbitmap_make_new),
    vx_slot_locals_dict(&ondiskbitmap_locals_dict));
