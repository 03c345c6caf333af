// displayio.Palette: entries read and written by index, transparency and
// dithering.
#include "shared-bindings/displayio/Palette.h"

#include "py/argcheck.h"
#include "py/objarray.h"
#include "py/objint.h"
#include "py/objproperty.h"
#include "py/objstr.h"
#include "py/runtime.h"

// Lets Python build a palette and use it as a fixed-length sequence of colours. The constructor
// fixes the number of entries, and later indexes are checked against that color_count before an
// entry is touched. Subscripting carries reads and writes, with palette_color_from_obj reducing
// the accepted colour forms to one 0xRRGGBB integer, while the transparency methods share
// palette_index. Arguments are validated before allocation, so a count outside 1 to 32767 raises
// without creating an object.
static vx_obj_t palette_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    enum { ARG_color_count, ARG_dither };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_color_count, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_dither, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    uint32_t count = (uint32_t)vx_arg_validate_int_range(args[ARG_color_count].u_int, 1, 32767, VX_QSTR_color_count);
    displayio_palette_t *self = vx_obj_malloc(displayio_palette_t, type);
    common_hal_displayio_palette_construct(self, count, args[ARG_dither].u_bool);
    return VX_OBJ_FROM_PTR(self);
}

// Truth can be answered outright because the constructor refuses a count below 1. VX_OBJ_NULL
// tells the caller that the operator has no handler here.
static vx_obj_t palette_unary_op(vx_unary_op_t op, vx_obj_t self_in) {
    displayio_palette_t *self = VX_OBJ_TO_PTR<displayio_palette_t>(self_in);
    switch (op) {
        case VX_UNARY_OP_BOOL:
            return vx_const_true;
        case VX_UNARY_OP_LEN:
            return VX_OBJ_NEW_SMALL_INT(common_hal_displayio_palette_get_len(self));
        default:
            return VX_OBJ_NULL;
    }
}

// A colour given as a buffer of 3 or 4 bytes, a tuple or list of byte
// values, or an integer 0xRRGGBB.
static uint32_t palette_color_from_obj(vx_obj_t color) {
    // A tuple or list is first packed into bytes and then takes the same path and length check as
    // a real buffer: (255, 128, 0) becomes three bytes and ends as 0xff8000. Only the local
    // variable is replaced, not the caller's sequence.
    if (vx_obj_is_type(color, &vx_type_tuple) || vx_obj_is_type(color, &vx_type_list)) {
        color = vx_obj_bytes_make_new(&vx_type_bytes, 1, 0, &color);
    }
    vx_buffer_info_t info;
    if (vx_get_buffer(color, &info, VX_BUFFER_READ)) {
        // Wider element types are refused because the code below takes each byte as one colour
        // channel.
        if (info.typecode != 'b' && info.typecode != 'B' && info.typecode != BYTEARRAY_TYPECODE) {
            vx_raise_ValueError(VX_ERROR_TEXT("color buffer must be a bytearray or array of type 'b' or 'B'"));
        }
        if (info.len != 3 && info.len != 4) {
            vx_raise_ValueError(VX_ERROR_TEXT("color buffer must be 3 bytes (RGB) or 4 bytes (RGB + pad byte)"));
        }
        const uint8_t *b = static_cast<const uint8_t *>(info.buf);
        // Bytes are read as unsigned even for typecode 'b', so a stored -1 counts as 255. A fourth
        // byte is ignored: 0x12, 0x34, 0x56, 0x78 gives 0x123456.
        return (uint32_t)b[0] << 16 | (uint32_t)b[1] << 8 | b[2];
    }
    vx_int_t v;
    if (vx_obj_get_int_maybe(color, &v)) {
        if (v < 0 || v > 0xffffff) {
            vx_raise_TypeError(VX_ERROR_TEXT("color must be between 0x000000 and 0xffffff"));
        }
        return (uint32_t)v;
    }
    // An integer that gets this far did not convert to vx_int_t, so it is given the range message
    // and not the wrong-type one below.
    if (vx_obj_is_int(color)) {
        vx_raise_TypeError(VX_ERROR_TEXT("color must be between 0x000000 and 0xffffff"));
    }
    vx_raise_TypeError(VX_ERROR_TEXT("color buffer must be a buffer, tuple, list, or int"));
}

// One handler serves three operations, told apart by value: VX_OBJ_NULL deletes, VX_OBJ_SENTINEL
// reads, and anything else is a colour to store.
static vx_obj_t palette_subscr(vx_obj_t self_in, vx_obj_t index_in, vx_obj_t value) {
    if (value == VX_OBJ_NULL) {
        return VX_OBJ_NULL;  // deletion is not supported
    }
    displayio_palette_t *self = VX_OBJ_TO_PTR<displayio_palette_t>(self_in);
    // The index is resolved before the colour is converted, so a bad index is reported first when
    // both are wrong.
    size_t index = vx_get_index(self->base.type, self->color_count, index_in, false);
    if (value == VX_OBJ_SENTINEL) {
        return vx_obj_new_int_from_uint(common_hal_displayio_palette_get_color(self, (uint32_t)index));
    }
    common_hal_displayio_palette_set_color(self, (uint32_t)index, palette_color_from_obj(value));
    return vx_const_none;
}

// Accepts 0 to color_count - 1 and raises otherwise: with 4 colours, 3 passes while 4 and -1 do
// not. The count is at least 1, so the upper bound never drops below 0.
static uint32_t palette_index(displayio_palette_t *self, vx_obj_t index) {
    return (uint32_t)vx_arg_validate_int_range(vx_obj_get_int(index), 0, (vx_int_t)self->color_count - 1,
                                               VX_QSTR_palette_index);
}

static vx_obj_t palette_make_transparent(vx_obj_t self_in, vx_obj_t index) {
    displayio_palette_t *self = VX_OBJ_TO_PTR<displayio_palette_t>(self_in);
    common_hal_displayio_palette_make_transparent(self, palette_index(self, index));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(palette_make_transparent_obj, palette_make_transparent);

static vx_obj_t palette_make_opaque(vx_obj_t self_in, vx_obj_t index) {
    displayio_palette_t *self = VX_OBJ_TO_PTR<displayio_palette_t>(self_in);
    common_hal_displayio_palette_make_opaque(self, palette_index(self, index));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(palette_make_opaque_obj, palette_make_opaque);

static vx_obj_t palette_is_transparent(vx_obj_t self_in, vx_obj_t index) {
    displayio_palette_t *self = VX_OBJ_TO_PTR<displayio_palette_t>(self_in);
    return vx_obj_new_bool(common_hal_displayio_palette_is_transparent(self, palette_index(self, index)));
}
static VX_DEFINE_CONST_FUN_OBJ_2(palette_is_transparent_obj, palette_is_transparent);

static vx_obj_t palette_get_dither(vx_obj_t self_in) {
    return vx_obj_new_bool(common_hal_displayio_palette_get_dither(VX_OBJ_TO_PTR<displayio_palette_t>(self_in)));
}
static vx_obj_t palette_set_dither(vx_obj_t self_in, vx_obj_t dither) {
    common_hal_displayio_palette_set_dither(VX_OBJ_TO_PTR<displayio_palette_t>(self_in), vx_obj_is_true(dither));
    return vx_const_none;
}
VX_PROPERTY_GETSET(palette_dither_obj, palette_get_dither, palette_set_dither);

static const vx_rom_map_elem_t palette_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_dither), VX_ROM_PTR(&palette_dither_obj)},
    {VX_ROM_QSTR(VX_QSTR_make_transparent), VX_ROM_PTR(&palette_make_transparent_obj)},
    {VX_ROM_QSTR(VX_QSTR_make_opaque), VX_ROM_PTR(&palette_make_opaque_obj)},
    {VX_ROM_QSTR(VX_QSTR_is_transparent), VX_ROM_PTR(&palette_is_transparent_obj)},
};
static VX_DEFINE_CONST_DICT(palette_locals_dict, palette_locals_dict_table);

// Iteration has no code of its own here; the generic subscript iterator fills that slot and
// depends on the subscr slot above it.
VX_DEFINE_CONST_OBJ_TYPE(displayio_palette_type, VX_QSTR_Palette, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(palette_make_new),
    vx_slot_unary_op(palette_unary_op),
    vx_slot_subscr(palette_subscr),
    vx_slot_iter(vx_obj_generic_subscript_getiter),
    vx_slot_locals_dict(&palette_locals_dict));
