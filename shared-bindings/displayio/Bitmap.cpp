// displayio.Bitmap: construction, pixel indexing, fill, dirty marking and
// the buffer protocol.
#include "shared-bindings/displayio/Bitmap.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objproperty.h"
#include "py/objseq.h"
#include "py/runtime.h"

// Exposes bitmaps to scripts: arguments are checked here, and the work is then passed to the
// common_hal functions, which receive pixel coordinates and values already in range. Apart from
// construction and deinit, every script operation reaches the bitmap through native_bitmap, which
// raises once the bitmap has been deinitialised. Reading, writing and refusing to delete a pixel
// all go through the one subscript handler. Writes and fill share validate_value, so both accept
// the same range.
static displayio_bitmap_t *native_bitmap(vx_obj_t self_in) {
    displayio_bitmap_t *self = VX_OBJ_TO_PTR<displayio_bitmap_t>(self_in);
    if (common_hal_displayio_bitmap_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

static vx_obj_t bitmap_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(3, 3, false));
    // The limit of 32767 keeps every coordinate within int16_t, the type the pixel calls take.
    // Zero is accepted and gives a bitmap without pixels.
    uint32_t width = (uint32_t)vx_arg_validate_int_range(vx_obj_get_int(args[0]), 0, 32767, VX_QSTR_width);
    uint32_t height = (uint32_t)vx_arg_validate_int_range(vx_obj_get_int(args[1]), 0, 32767, VX_QSTR_height);
    uint32_t value_count =
        (uint32_t)vx_arg_validate_int_range(vx_obj_get_int(args[2]), 1, 65536, VX_QSTR_value_count);
    // Finds the narrowest storage width that holds the largest value, value_count - 1, trying 1,
    // 2, 4, 8 and then 16 bits. A count of 2 stays at 1 bit; a count of 5 gives 4, since 4 >> 2 is
    // still 1 but 4 >> 4 is 0; a count of 257 gives 16. The maximum count of 65536 also ends at
    // 16, because 65535 >> 16 is 0.
    uint32_t bits = 1;
    while ((value_count - 1) >> bits) {
        bits = bits < 8 ? bits << 1 : bits + 8;
    }
    displayio_bitmap_t *self = vx_obj_malloc(displayio_bitmap_t, type);
    common_hal_displayio_bitmap_construct(self, width, height, bits);
    return VX_OBJ_FROM_PTR(self);
}

// A pixel value for this bitmap: 0 .. 2^bits - 1 (the whole 32-bit range
// for 32-bit bitmaps), naming `value`.
static uint32_t validate_value(displayio_bitmap_t *self, vx_obj_t value_obj) {
    // The mask doubles as the largest legal value, so a 4-bit bitmap takes 0 to 15.
    if (self->bits_per_value < 32) {
        return (uint32_t)vx_arg_validate_int_range(vx_obj_get_int(value_obj), 0, (vx_int_t)self->bitmask,
                                                   VX_QSTR_value);
    }
    // The upper bound is compared as integer objects, because 0xffffffff does not fit a signed
    // 32-bit machine integer.
    if (vx_obj_is_type(value_obj, &vx_type_int)) {
        // Beyond the small-integer range: must still fit 32 unsigned bits.
        if (vx_obj_int_sign(value_obj) > 0 &&
            vx_obj_is_true(vx_binary_op(VX_BINARY_OP_LESS_EQUAL, value_obj, vx_obj_new_int_from_uint(0xffffffffu)))) {
            // Truncation loses nothing here: the value has just been shown to be positive and at
            // most 0xffffffff.
            return (uint32_t)vx_obj_int_get_truncated(value_obj);
        }
    } else if (vx_obj_get_int(value_obj) >= 0) {
        return (uint32_t)vx_obj_get_int(value_obj);
    }
    // Both branches end here when their test fails, so negative and oversized values give the same
    // error.
    vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("%q out of range"), VX_QSTR_value);
}

static vx_obj_t bitmap_subscr(vx_obj_t self_in, vx_obj_t index_obj, vx_obj_t value_obj) {
    displayio_bitmap_t *self = native_bitmap(self_in);
    // One handler serves three operations, told apart by value_obj: null means delete, the
    // sentinel means read, and anything else is the value to store.
    if (value_obj == VX_OBJ_NULL) {
        vx_raise_AttributeError(VX_ERROR_TEXT("Cannot delete values"));
    }
    if (vx_obj_is_type(index_obj, &vx_type_slice)) {
        vx_raise_NotImplementedError(VX_ERROR_TEXT("Slices not supported"));
    }
    vx_int_t x, y;
    // True and False count as indexes 1 and 0; without the two extra tests they would be unpacked
    // as a coordinate pair.
    if (vx_obj_is_int(index_obj) || index_obj == vx_const_true || index_obj == vx_const_false) {
        vx_int_t i = vx_obj_get_int(index_obj);
        // The cast makes the product a vx_int_t. At the constructor's limits it is 32767 * 32767 =
        // 1073676289, which still fits 32 signed bits.
        vx_int_t n = (vx_int_t)self->width * self->height;
        // Negative indexes are not counted back from the end. This test must also come before the
        // division below: a bitmap of width 0 has n = 0, so every index is rejected before
        // anything is divided by the width.
        if (i < 0 || i >= n) {
            vx_raise_IndexError_varg(VX_ERROR_TEXT("%q must be %d-%d"), VX_QSTR_index, 0, (int)(n - 1));
        }
        // Pixels are numbered row by row: with a width of 10, index 23 is x = 3, y = 2.
        x = i % self->width;
        y = i / self->width;
    } else {
        vx_obj_t *items;
        // Any other index must be a sequence of exactly two items, x first and then y.
        vx_obj_get_array_fixed_n(index_obj, 2, &items);
        x = vx_obj_get_int(items[0]);
        y = vx_obj_get_int(items[1]);
        if (x < 0 || x >= self->width) {
            vx_raise_IndexError_varg(VX_ERROR_TEXT("%q must be %d-%d"), VX_QSTR_x, 0, (int)self->width - 1);
        }
        if (y < 0 || y >= self->height) {
            vx_raise_IndexError_varg(VX_ERROR_TEXT("%q must be %d-%d"), VX_QSTR_y, 0, (int)self->height - 1);
        }
    }
    if (value_obj == VX_OBJ_SENTINEL) {
        // The unsigned constructor keeps 32-bit pixel values with the top bit set from appearing
        // negative.
        return vx_obj_new_int_from_uint(common_hal_displayio_bitmap_get_pixel(self, (int16_t)x, (int16_t)y));
    }
    uint32_t value = validate_value(self, value_obj);
    common_hal_displayio_bitmap_set_pixel(self, (int16_t)x, (int16_t)y, value);
    return vx_const_none;
}

static vx_int_t bitmap_get_buffer(vx_obj_t self_in, vx_buffer_info_t *bufinfo, vx_uint_t flags) {
    displayio_bitmap_t *self = native_bitmap(self_in);
    return common_hal_displayio_bitmap_get_buffer(self, bufinfo, flags);
}

static vx_obj_t bitmap_get_width(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_displayio_bitmap_get_width(native_bitmap(self_in)));
}
VX_PROPERTY_GETTER(bitmap_width_obj, bitmap_get_width);

static vx_obj_t bitmap_get_height(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_displayio_bitmap_get_height(native_bitmap(self_in)));
}
VX_PROPERTY_GETTER(bitmap_height_obj, bitmap_get_height);

static vx_obj_t bitmap_get_bits_per_value(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_displayio_bitmap_get_bits_per_value(native_bitmap(self_in)));
}
VX_PROPERTY_GETTER(bitmap_bits_per_value_obj, bitmap_get_bits_per_value);

static vx_obj_t bitmap_fill(vx_obj_t self_in, vx_obj_t value_obj) {
    displayio_bitmap_t *self = native_bitmap(self_in);
    // Validation finishes before the fill starts, so a rejected value leaves the pixels as they
    // were.
    common_hal_displayio_bitmap_fill(self, validate_value(self, value_obj));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(bitmap_fill_obj, bitmap_fill);

static vx_obj_t bitmap_dirty(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    // These positions index the parsed array, so their order must match allowed_args.
    enum { ARG_x1, ARG_y1, ARG_x2, ARG_y2 };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_x1, VX_ARG_INT, {.u_int = 0}},
        {VX_QSTR_y1, VX_ARG_INT, {.u_int = 0}},
        {VX_QSTR_x2, VX_ARG_INT, {.u_int = -1}},
        {VX_QSTR_y2, VX_ARG_INT, {.u_int = -1}},
    };
    displayio_bitmap_t *self = native_bitmap(pos_args[0]);
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    // The first positional argument is the bitmap itself and is skipped.
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // The default of -1 stands for the bitmap's full extent, so dirty() without arguments covers
    // the area from 0, 0 to width, height. Passing -1 explicitly has the same effect.
    vx_int_t x2 = args[ARG_x2].u_int == -1 ? self->width : args[ARG_x2].u_int;
    vx_int_t y2 = args[ARG_y2].u_int == -1 ? self->height : args[ARG_y2].u_int;
    displayio_area_t area = {displayio_area_clamp(args[ARG_x1].u_int), displayio_area_clamp(args[ARG_y1].u_int),
                             displayio_area_clamp(x2), displayio_area_clamp(y2), nullptr};
    displayio_bitmap_set_dirty_area(self, &area);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(bitmap_dirty_obj, 1, bitmap_dirty);

static vx_obj_t bitmap_deinit(vx_obj_t self_in) {
    // The object is unwrapped directly and not through native_bitmap, so this binding does not
    // raise when deinit is called again.
    common_hal_displayio_bitmap_deinit(VX_OBJ_TO_PTR<displayio_bitmap_t>(self_in));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(bitmap_deinit_obj, bitmap_deinit);

static const vx_rom_map_elem_t bitmap_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_width), VX_ROM_PTR(&bitmap_width_obj)},
    {VX_ROM_QSTR(VX_QSTR_height), VX_ROM_PTR(&bitmap_height_obj)},
    {VX_ROM_QSTR(VX_QSTR_bits_per_value), VX_ROM_PTR(&bitmap_bits_per_value_obj)},
    {VX_ROM_QSTR(VX_QSTR_fill), VX_ROM_PTR(&bitmap_fill_obj)},
    {VX_ROM_QSTR(VX_QSTR_dirty), VX_ROM_PTR(&bitmap_dirty_obj)},
    {VX_ROM_QSTR(VX_QSTR_deinit), VX_ROM_PTR(&bitmap_deinit_obj)},
};
static VX_DEFINE_CONST_DICT(bitmap_locals_dict, bitmap_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(displayio_bitmap_type, VX_QSTR_Bitmap, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(bitmap_make_new),
    vx_slot_subscr(bitmap_subscr),
    vx_slot_buffer(bitmap_get_buffer),
    vx_slot_locals_dict(&bitmap_locals_dict));
