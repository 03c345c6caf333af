// lvfontio.OnDiskFont: a font read from a file in the binary font format.
#include "shared-bindings/lvfontio/OnDiskFont.h"

#include "py/argcheck.h"
#include "py/objproperty.h"
#include "py/objstr.h"
#include "py/runtime.h"

// Lets Python load a font file and read its glyph bitmap and cell size. The constructor checks the
// path and cache size and has the common_hal code read the file; both accessors first pass through
// this helper, which raises on a deinitialised font so that they do not reach released data.
static lvfontio_ondiskfont_t *native_font(vx_obj_t self_in) {
    lvfontio_ondiskfont_t *self = VX_OBJ_TO_PTR<lvfontio_ondiskfont_t>(self_in);
    if (common_hal_lvfontio_ondiskfont_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

static vx_obj_t ondiskfont_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    enum { ARG_file_path, ARG_max_glyphs };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_file_path, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_max_glyphs, VX_ARG_INT, {.u_int = 100}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_obj_t path = args[ARG_file_path].u_obj;
    // Strings pass by this test; anything else goes to the validator, which raises the TypeError
    // naming file_path.
    if (!vx_obj_is_str(path)) {
        vx_arg_validate_type(path, &vx_type_str, VX_QSTR_file_path);
    }
    // At least one glyph must fit, and 65535 is the most the uint16_t parameter can carry; 65536
    // would be cut to 0.
    vx_int_t max_glyphs = vx_arg_validate_int_range(args[ARG_max_glyphs].u_int, 1, 65535, VX_QSTR_max_glyphs);
    lvfontio_ondiskfont_t *self = vx_obj_malloc(lvfontio_ondiskfont_t, type);
    // With true as the last argument failures raise, so no check for a deinitialised font is
    // needed before returning it.
    common_hal_lvfontio_ondiskfont_construct(self, vx_obj_str_get_str(path), (uint16_t)max_glyphs, true);
    return VX_OBJ_FROM_PTR(self);
}

static vx_obj_t ondiskfont_get_bitmap(vx_obj_t self_in) {
    return common_hal_lvfontio_ondiskfont_get_bitmap(native_font(self_in));
}
VX_PROPERTY_GETTER(ondiskfont_bitmap_obj, ondiskfont_get_bitmap);

static vx_obj_t ondiskfont_get_bounding_box(vx_obj_t self_in) {
    uint16_t w, h;
    // The font is checked before w and h are filled in; the tuple holds the cell width first, then
    // the font size.
    common_hal_lvfontio_ondiskfont_get_dimensions(native_font(self_in), &w, &h);
    vx_obj_t items[2] = {VX_OBJ_NEW_SMALL_INT(w), VX_OBJ_NEW_SMALL_INT(h)};
    return vx_obj_new_tuple(2, items);
}
static VX_DEFINE_CONST_FUN_OBJ_1(ondiskfont_get_bounding_box_obj, ondiskfont_get_bounding_box);

static const vx_rom_map_elem_t ondiskfont_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_bitmap), VX_ROM_PTR(&ondiskfont_bitmap_obj)},
    {VX_ROM_QSTR(VX_QSTR_get_bounding_box), VX_ROM_PTR(&ondiskfont_get_bounding_box_obj)},
};
static VX_DEFINE_CONST_DICT(ondiskfont_locals_dict, ondiskfont_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(lvfontio_ondiskfont_type, VX_QSTR_OnDiskFont, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(ondiskfont_make_new),
    vx_slot_locals_dict(&ondiskfont_locals_dict));
