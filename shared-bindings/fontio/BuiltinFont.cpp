// fontio.BuiltinFont (no constructor: the firmware's fonts only) and
// fontio.Glyph.
#include "shared-bindings/fontio/BuiltinFont.h"

#include "py/argcheck.h"
#include "py/objnamedtuple.h"
#include "py/objproperty.h"
#include "py/runtime.h"

// Gives Python read access to a built-in font: its shared bitmap, the glyph size and a Glyph
// record per character. The builtinfont functions convert self and the arguments and hand over to
// common_hal functions, which build the tuples from the font's fields. One width and height serve
// for the whole font, so its records differ in their tile index alone.
VX_DEFINE_CONST_NAMEDTUPLE_TYPE(fontio_glyph_type, VX_QSTR_Glyph, VX_QSTR_bitmap, VX_QSTR_tile_index, VX_QSTR_width,
                                VX_QSTR_height, VX_QSTR_dx, VX_QSTR_dy, VX_QSTR_shift_x, VX_QSTR_shift_y);

vx_obj_t common_hal_fontio_builtinfont_get_bitmap(const fontio_builtinfont_t *self) {
    return VX_OBJ_FROM_PTR(self->bitmap);
}

vx_obj_t common_hal_fontio_builtinfont_get_bounding_box(const fontio_builtinfont_t *self) {
    vx_obj_t items[2] = {VX_OBJ_NEW_SMALL_INT(self->width), VX_OBJ_NEW_SMALL_INT(self->height)};
    return vx_obj_new_tuple(2, items);
}

vx_obj_t common_hal_fontio_builtinfont_get_glyph(const fontio_builtinfont_t *self, uint32_t codepoint) {
    uint8_t index = fontio_builtinfont_get_glyph_index(self, codepoint);
    // 255 marks a codepoint without a glyph, so real tile indexes run from 0 to 254.
    if (index == 255) {
        return vx_const_none;
    }
    // Values must follow the field order of fontio_glyph_type. dx and dy are 0 and shift_x equals
    // the width, so a font 6 wide moves on 6 pixels per glyph and stays on its line.
    vx_obj_t items[8] = {VX_OBJ_FROM_PTR(self->bitmap), VX_OBJ_NEW_SMALL_INT(index), VX_OBJ_NEW_SMALL_INT(self->width),
                         VX_OBJ_NEW_SMALL_INT(self->height), VX_OBJ_NEW_SMALL_INT(0), VX_OBJ_NEW_SMALL_INT(0),
                         VX_OBJ_NEW_SMALL_INT(self->width), VX_OBJ_NEW_SMALL_INT(0)};
    return vx_obj_new_namedtuple(&fontio_glyph_type, 8, items);
}

static const fontio_builtinfont_t *native_font(vx_obj_t self_in) {
    return VX_OBJ_TO_PTR<const fontio_builtinfont_t>(self_in);
}

static vx_obj_t builtinfont_get_bitmap(vx_obj_t self_in) {
    return common_hal_fontio_builtinfont_get_bitmap(native_font(self_in));
}
VX_PROPERTY_GETTER(builtinfont_bitmap_obj, builtinfont_get_bitmap);

static vx_obj_t builtinfont_get_bounding_box(vx_obj_t self_in) {
    return common_hal_fontio_builtinfont_get_bounding_box(native_font(self_in));
}
static VX_DEFINE_CONST_FUN_OBJ_1(builtinfont_get_bounding_box_obj, builtinfont_get_bounding_box);

static vx_obj_t builtinfont_get_glyph(vx_obj_t self_in, vx_obj_t codepoint_in) {
    vx_int_t codepoint = vx_arg_validate_type_int(codepoint_in, VX_QSTR_codepoint);
    // Tested before the cast, which would turn -1 into 4294967295; a negative codepoint gets the
    // same None as one without a glyph.
    if (codepoint < 0) {
        return vx_const_none;
    }
    return common_hal_fontio_builtinfont_get_glyph(native_font(self_in), (uint32_t)codepoint);
}
static VX_DEFINE_CONST_FUN_OBJ_2(builtinfont_get_glyph_obj, builtinfont_get_glyph);

// bitmap is read as a property, while the other two must be called.
static const vx_rom_map_elem_t builtinfont_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_bitmap), VX_ROM_PTR(&builtinfont_bitmap_obj)},
    {VX_ROM_QSTR(VX_QSTR_get_bounding_box), VX_ROM_PTR(&builtinfont_get_bounding_box_obj)},
    {VX_ROM_QSTR(VX_QSTR_get_glyph), VX_ROM_PTR(&builtinfont_get_glyph_obj)},
};
static VX_DEFINE_CONST_DICT(builtinfont_locals_dict, builtinfont_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(fontio_builtinfont_type, VX_QSTR_BuiltinFont, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_locals_dict(&builtinfont_locals_dict));
