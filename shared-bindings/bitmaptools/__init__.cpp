// bitmaptools: argument parsing and checks for the bitmap operations, and
// the DitherAlgorithm and BlendMode members.
#include "shared-bindings/bitmaptools/__init__.h"

#include "py/argcheck.h"
#include "py/binary.h"
#include "py/builtin.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/vxprint.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-bindings/displayio/Colorspace.h"

// ---- Enumerations --------------------------------------------------------------

struct bitmaptools_enum_obj_t {
    // Comes first so that a pointer to the member is also a pointer to a generic object, from
    // which the runtime reads the type.
    vx_obj_base_t base;
    // The C enumeration constant, handed out by enum_value and cast back to its enumeration type
    // by the caller.
    uint8_t value;
    // An interned string number held in 16 bits; it is widened to qstr again when printed.
    uint16_t name;
};

// Prints the full path of a member, such as bitmaptools.DitherAlgorithm.Atkinson. The type name is
// fixed in the call, so each enumeration needs a print function of its own.
static void dither_algorithm_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    (void)kind;
    const bitmaptools_enum_obj_t *self = VX_OBJ_TO_PTR<const bitmaptools_enum_obj_t>(self_in);
    vx_printf(print, "%q.%q.%q", VX_QSTR_bitmaptools, VX_QSTR_DitherAlgorithm, (qstr)self->name);
}

static void blendmode_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    (void)kind;
    const bitmaptools_enum_obj_t *self = VX_OBJ_TO_PTR<const bitmaptools_enum_obj_t>(self_in);
    vx_printf(print, "%q.%q.%q", VX_QSTR_bitmaptools, VX_QSTR_BlendMode, (qstr)self->name);
}

// Members and type refer to each other: a member points to its type, and the type's dictionary
// lists the members. This works because the type is declared before its definition further down.
static const bitmaptools_enum_obj_t dither_atkinson_obj = {
    {&bitmaptools_dither_algorithm_type}, BITMAPTOOLS_DITHER_ATKINSON, VX_QSTR_Atkinson};
static const bitmaptools_enum_obj_t dither_floydstenberg_obj = {
    {&bitmaptools_dither_algorithm_type}, BITMAPTOOLS_DITHER_FLOYDSTENBERG, VX_QSTR_FloydStenberg};
static const vx_rom_map_elem_t dither_algorithm_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_Atkinson), VX_ROM_PTR(&dither_atkinson_obj)},
    {VX_ROM_QSTR(VX_QSTR_FloydStenberg), VX_ROM_PTR(&dither_floydstenberg_obj)},
};
static VX_DEFINE_CONST_DICT(dither_algorithm_locals, dither_algorithm_locals_table);
// No constructor slot is given, so the type hands out its members as attributes and offers no way
// to build further ones.
VX_DEFINE_CONST_OBJ_TYPE(bitmaptools_dither_algorithm_type, VX_QSTR_DitherAlgorithm, 0,
    vx_slot_print(dither_algorithm_print),
    vx_slot_locals_dict(&dither_algorithm_locals));

// This object also serves as the default blendmode of alphablend, where it passes the same type
// check as a member given by the script.
static const bitmaptools_enum_obj_t blendmode_normal_obj = {
    {&bitmaptools_blendmode_type}, BITMAPTOOLS_BLENDMODE_NORMAL, VX_QSTR_Normal};
static const bitmaptools_enum_obj_t blendmode_screen_obj = {
    {&bitmaptools_blendmode_type}, BITMAPTOOLS_BLENDMODE_SCREEN, VX_QSTR_Screen};
static const vx_rom_map_elem_t blendmode_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_Normal), VX_ROM_PTR(&blendmode_normal_obj)},
    {VX_ROM_QSTR(VX_QSTR_Screen), VX_ROM_PTR(&blendmode_screen_obj)},
};
static VX_DEFINE_CONST_DICT(blendmode_locals, blendmode_locals_table);
VX_DEFINE_CONST_OBJ_TYPE(bitmaptools_blendmode_type, VX_QSTR_BlendMode, 0,
    vx_slot_print(blendmode_print),
    vx_slot_locals_dict(&blendmode_locals));

// The type check keeps the two enumerations apart. They share one struct, so without it a
// BlendMode member could be read as a dither algorithm with no error.
static uint8_t enum_value(vx_obj_t obj, const vx_obj_type_t *type, qstr name) {
    vx_arg_validate_type(obj, type, name);
    return VX_OBJ_TO_PTR<const bitmaptools_enum_obj_t>(obj)->value;
}

// ---- Argument helpers ------------------------------------------------------------

displayio_bitmap_t *bitmaptools_bitmap_arg(vx_obj_t obj, qstr name) {
    // Type first, then the released check, then the pointer: callers may read size and depth
    // straight away. Any depth is accepted here, and operations with a depth rule test it
    // themselves.
    vx_arg_validate_type(obj, &displayio_bitmap_type, name);
    displayio_bitmap_t *b = VX_OBJ_TO_PTR<displayio_bitmap_t>(obj);
    if (common_hal_displayio_bitmap_deinited(b)) {
        raise_deinited_error();
    }
    return b;
}

// An integer as 32 unsigned bits; false when it is negative or larger.
static bool int_as_u32(vx_obj_t obj, uint32_t *out) {
    // Small integers carry their value in the object word. The output is written even for a
    // negative number, so callers must look at the result before using it.
    if (vx_obj_is_small_int(obj)) {
        vx_int_t v = VX_OBJ_SMALL_INT_VALUE(obj);
        *out = (uint32_t)v;
        return v >= 0;
    }
    if (vx_obj_is_type(obj, &vx_type_int)) {
        // A larger integer may be wider than any C type, so its range is tested with a Python
        // comparison. 4294967295 passes and 4294967296 does not; once the test has passed, the
        // truncating read loses nothing.
        if (vx_obj_int_sign(obj) < 0 ||
            !vx_obj_is_true(vx_binary_op(VX_BINARY_OP_LESS_EQUAL, obj, vx_obj_new_int_from_uint(0xffffffffu)))) {
            return false;
        }
        *out = (uint32_t)vx_obj_int_get_truncated(obj);
        return true;
    }
    // An object that is no integer raises here and does not return false, so callers can treat
    // false as purely a matter of range.
    vx_raise_TypeError_int_conversion(obj);
}

// A pixel value that fits the bitmap; else ValueError with the message.
static uint32_t value_arg(displayio_bitmap_t *b, vx_obj_t obj, vx_rom_error_text_t message) {
    uint32_t v;
    // The number is read only if the conversion succeeded. A negative value and one too large for
    // the depth give the same message; with a bitmask of 3, the values 0 to 3 pass and 4 raises.
    if (!int_as_u32(obj, &v) || v > b->bitmask) {
        vx_raise_ValueError(message);
    }
    return v;
}

// Turns a script's skip value into a flag and a number. None, a null object and an integer outside
// the unsigned 32-bit range all mean that nothing is skipped. A value above the bitmap's own range
// is not refused, unlike in value_arg.
bitmaptools_skip_t bitmaptools_skip_arg(vx_obj_t obj) {
    bitmaptools_skip_t s = {true, 0};
    if (obj != vx_const_none && obj != VX_OBJ_NULL) {
        s.none = false;
        if (!int_as_u32(obj, &s.value)) {
            // A value no pixel can have: nothing is skipped.
            s.none = true;
        }
    }
    return s;
}

// A drawing coordinate: 16 bits, signed.
static int32_t coord_arg(vx_obj_t obj, qstr name) {
    // The limit comes from the 16-bit range and not from a bitmap, so points outside the bitmap
    // pass and reach the drawing code.
    return vx_arg_validate_int_range(vx_obj_get_int(obj), -32768, 32767, name);
}

// Checks two corners against an area and returns them in order, so that x1 <= x2 and y1 <= y2 hold
// afterwards. The second corner is exclusive, which is why it may equal the width or height, and
// None selects exactly that.
void bitmaptools_validate_coord_range_pair(vx_obj_t x1, vx_obj_t y1, vx_obj_t x2, vx_obj_t y2, int32_t width,
                                           int32_t height, bitmaptools_rect_t *out) {
    out->x1 = vx_arg_validate_int_range(vx_obj_get_int(x1), 0, width, VX_QSTR_x1);
    out->y1 = vx_arg_validate_int_range(vx_obj_get_int(y1), 0, height, VX_QSTR_y1);
    out->x2 = x2 == vx_const_none ? width : vx_arg_validate_int_range(vx_obj_get_int(x2), 0, width, VX_QSTR_x2);
    out->y2 = y2 == vx_const_none ? height : vx_arg_validate_int_range(vx_obj_get_int(y2), 0, height, VX_QSTR_y2);
    // Corners may be given in any order: an x pair of 12 and 4 becomes 4 and 12. The axes are
    // sorted separately, and equal values stay as an empty range.
    if (out->x2 < out->x1) {
        int32_t t = out->x1;
        out->x1 = out->x2;
        out->x2 = t;
    }
    if (out->y2 < out->y1) {
        int32_t t = out->y1;
        out->y1 = out->y2;
        out->y2 = t;
    }
}

// A corner of a source rectangle: ValueError "%q out of range" outside the
// bitmap.
static int32_t corner_arg(vx_obj_t obj, int32_t limit, qstr name) {
    // The value is tested at its full width before it is narrowed to 32 bits on return. The limit
    // itself is allowed, because a corner may lie on the far edge.
    vx_int_t v = vx_obj_get_int(obj);
    if (v < 0 || v > limit) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("%q out of range"), name);
    }
    return v;
}

// ---- Drawing ---------------------------------------------------------------------

static vx_obj_t bitmaptools_fill_region(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    // These names index the parsed values, so their order must match the table below entry for
    // entry.
    enum { ARG_dest, ARG_x1, ARG_y1, ARG_x2, ARG_y2, ARG_value };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_dest_bitmap, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_x1, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_y1, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_x2, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_y2, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_value, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *dest = bitmaptools_bitmap_arg(args[ARG_dest].u_obj, VX_QSTR_dest_bitmap);
    // The value is tested against the destination's depth, so the bitmap has to be resolved before
    // it.
    uint32_t value = value_arg(dest, args[ARG_value].u_obj, VX_ERROR_TEXT("out of range of target"));
    // All four corners are checked before the fill starts. C++ leaves the order of argument
    // evaluation open, so when several are out of range, the one named in the error can differ.
    common_hal_bitmaptools_fill_region(dest, coord_arg(args[ARG_x1].u_obj, VX_QSTR_x1),
                                       coord_arg(args[ARG_y1].u_obj, VX_QSTR_y1),
                                       coord_arg(args[ARG_x2].u_obj, VX_QSTR_x2),
                                       coord_arg(args[ARG_y2].u_obj, VX_QSTR_y2), value);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_fill_region_obj, 0, bitmaptools_fill_region);

// Same argument handling as fill_region: the end points may lie outside the bitmap, but each must
// fit in 16 signed bits.
static vx_obj_t bitmaptools_draw_line(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_dest, ARG_x1, ARG_y1, ARG_x2, ARG_y2, ARG_value };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_dest_bitmap, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_x1, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_y1, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_x2, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_y2, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_value, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *dest = bitmaptools_bitmap_arg(args[ARG_dest].u_obj, VX_QSTR_dest_bitmap);
    uint32_t value = value_arg(dest, args[ARG_value].u_obj, VX_ERROR_TEXT("out of range of target"));
    common_hal_bitmaptools_draw_line(dest, coord_arg(args[ARG_x1].u_obj, VX_QSTR_x1),
                                     coord_arg(args[ARG_y1].u_obj, VX_QSTR_y1),
                                     coord_arg(args[ARG_x2].u_obj, VX_QSTR_x2),
                                     coord_arg(args[ARG_y2].u_obj, VX_QSTR_y2), value);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_draw_line_obj, 0, bitmaptools_draw_line);

// Unlike the other drawing calls, the centre is tied to the bitmap's size, though it may lie one
// past the last column or row.
static vx_obj_t bitmaptools_draw_circle(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_dest, ARG_x, ARG_y, ARG_radius, ARG_value };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_dest_bitmap, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_x, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_y, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_radius, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_value, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *dest = bitmaptools_bitmap_arg(args[ARG_dest].u_obj, VX_QSTR_dest_bitmap);
    int32_t x = vx_arg_validate_int_range(args[ARG_x].u_int, 0, dest->width, VX_QSTR_x);
    int32_t y = vx_arg_validate_int_range(args[ARG_y].u_int, 0, dest->height, VX_QSTR_y);
    // Only a negative radius is refused. There is no upper limit, so a circle may reach far beyond
    // the bitmap.
    int32_t radius = vx_arg_validate_int_min(args[ARG_radius].u_int, 0, VX_QSTR_radius);
    uint32_t value = value_arg(dest, args[ARG_value].u_obj, VX_ERROR_TEXT("out of range of target"));
    common_hal_bitmaptools_draw_circle(dest, x, y, radius, value);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_draw_circle_obj, 0, bitmaptools_draw_circle);

// Takes the points as two buffers of raw integers, one for x and one for y, and passes them on
// without a copy once each point has been checked.
static vx_obj_t bitmaptools_draw_polygon(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_dest, ARG_xs, ARG_ys, ARG_value, ARG_close };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_dest_bitmap, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_xs, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_ys, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_value, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_close, VX_ARG_BOOL, {.u_bool = true}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *dest = bitmaptools_bitmap_arg(args[ARG_dest].u_obj, VX_QSTR_dest_bitmap);
    vx_buffer_info_t xs, ys;
    vx_get_buffer_raise(args[ARG_xs].u_obj, &xs, VX_BUFFER_READ);
    vx_get_buffer_raise(args[ARG_ys].u_obj, &ys, VX_BUFFER_READ);
    // The element size comes from the buffer's typecode in native layout. Only one size is handed
    // to the drawing code, so both buffers must agree on it.
    size_t xsize = vx_binary_get_size('@', xs.typecode, nullptr);
    size_t ysize = vx_binary_get_size('@', ys.typecode, nullptr);
    if (xsize != ysize) {
        vx_raise_ValueError(VX_ERROR_TEXT("Coordinate arrays types have different sizes"));
    }
    // This test also keeps 0 out of the divisions below.
    if (xsize != 1 && xsize != 2 && xsize != 4) {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("Invalid %q"), VX_QSTR_xs);
    }
    // Buffer lengths are in bytes. Twelve bytes of 2-byte elements make 6 points, and the other
    // buffer must come to the same number. Two empty buffers agree as well and give 0 points.
    size_t points = xs.len / xsize;
    if (points != ys.len / ysize) {
        vx_raise_ValueError(VX_ERROR_TEXT("Coordinate arrays have different lengths"));
    }
    uint32_t value = value_arg(dest, args[ARG_value].u_obj, VX_ERROR_TEXT("out of range of target"));
    // Every point is a drawing coordinate.
    for (size_t i = 0; i < points; i++) {
        // Both buffers are walked before anything is drawn, so a bad point leaves the bitmap
        // unchanged. Only 4-byte elements can fail, as the narrower types cannot hold a number
        // outside the range.
        for (int k = 0; k < 2; k++) {
            const vx_buffer_info_t *b = k == 0 ? &xs : &ys;
            // The element size alone selects the type, so values are read as signed: a byte of
            // 0xFF counts as -1.
            int32_t v = xsize == 1 ? static_cast<const int8_t *>(b->buf)[i]
                        : xsize == 2 ? static_cast<const int16_t *>(b->buf)[i]
                                     : static_cast<const int32_t *>(b->buf)[i];
            vx_arg_validate_int_range(v, -32768, 32767, k == 0 ? VX_QSTR_xs : VX_QSTR_ys);
        }
    }
    // The buffers stay in place during the call, and the element size travels with them so that
    // the drawing code can step through them in the same way.
    common_hal_bitmaptools_draw_polygon(dest, xs.buf, ys.buf, points, xsize, value, args[ARG_close].u_bool);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_draw_polygon_obj, 0, bitmaptools_draw_polygon);

// Starts at one pixel and replaces a connected colour. The colour to replace is either given or,
// by default, left for the fill to read at the starting point.
static vx_obj_t bitmaptools_boundary_fill(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_dest, ARG_x, ARG_y, ARG_fill, ARG_replaced };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_dest_bitmap, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_x, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_y, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_fill_color_value, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        // 2147483647 (beyond the small integers: None stands for it too)
        // means the colour found at (x, y).
        {VX_QSTR_replaced_color_value, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *dest = bitmaptools_bitmap_arg(args[ARG_dest].u_obj, VX_QSTR_dest_bitmap);
    // The start pixel is read, so it must really exist, and the upper limit is one below the size.
    // The cast keeps the subtraction signed: a width of 0 gives -1, an empty range, and not a huge
    // number.
    int32_t x = vx_arg_validate_int_range(args[ARG_x].u_int, 0, (vx_int_t)dest->width - 1, VX_QSTR_x);
    int32_t y = vx_arg_validate_int_range(args[ARG_y].u_int, 0, (vx_int_t)dest->height - 1, VX_QSTR_y);
    uint32_t fill = value_arg(dest, args[ARG_fill].u_obj, VX_ERROR_TEXT("value out of range of target"));
    vx_obj_t replaced_obj = args[ARG_replaced].u_obj;
    uint32_t replaced = 0;
    // Two spellings select the starting point's colour: None and the number 2147483647. The flag
    // carries that choice, and the replaced value then stays 0 and has no meaning.
    bool replaced_none = replaced_obj == vx_const_none;
    if (!replaced_none) {
        uint32_t v;
        // A negative number fails the conversion, so the flag stays false and value_arg below
        // raises for it. The number is compared only after a successful conversion.
        replaced_none = int_as_u32(replaced_obj, &v) && v == 2147483647u;
        if (!replaced_none) {
            replaced = value_arg(dest, replaced_obj, VX_ERROR_TEXT("background value out of range of target"));
        }
    }
    common_hal_bitmaptools_boundary_fill(dest, x, y, fill, replaced_none, replaced);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_boundary_fill_obj, 0, bitmaptools_boundary_fill);

// Needs no keyword parsing, as it takes exactly three positional arguments. Both colours must fit
// the bitmap before any pixel changes, even if the old one occurs nowhere.
static vx_obj_t bitmaptools_replace_color(vx_obj_t bitmap_in, vx_obj_t old_in, vx_obj_t new_in) {
    displayio_bitmap_t *dest = bitmaptools_bitmap_arg(bitmap_in, VX_QSTR_bitmap);
    uint32_t old_color = value_arg(dest, old_in, VX_ERROR_TEXT("out of range of target"));
    uint32_t new_color = value_arg(dest, new_in, VX_ERROR_TEXT("out of range of target"));
    common_hal_bitmaptools_replace_color(dest, old_color, new_color);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_3(bitmaptools_replace_color_obj, bitmaptools_replace_color);

// ---- Copies ------------------------------------------------------------------------

static vx_obj_t bitmaptools_blit(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    // Each name is an index into the parsed array, in the order of the table that follows.
    enum { ARG_dest, ARG_source, ARG_x, ARG_y, ARG_x1, ARG_y1, ARG_x2, ARG_y2, ARG_skip_source, ARG_skip_dest };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_dest_bitmap, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_source_bitmap, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_x, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_y, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_x1, VX_ARG_OBJ, {.u_rom_obj = VX_ROM_INT(0)}},
        {VX_QSTR_y1, VX_ARG_OBJ, {.u_rom_obj = VX_ROM_INT(0)}},
        {VX_QSTR_x2, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_y2, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_skip_source_index, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_skip_dest_index, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *dest = bitmaptools_bitmap_arg(args[ARG_dest].u_obj, VX_QSTR_dest_bitmap);
    displayio_bitmap_t *source = bitmaptools_bitmap_arg(args[ARG_source].u_obj, VX_QSTR_source_bitmap);
    // The target position is limited to the destination, with the far edge included. The
    // rectangle's size plays no part here, so it may stick out to the right or below.
    int32_t x = vx_arg_validate_int_range(args[ARG_x].u_int, 0, dest->width, VX_QSTR_x);
    int32_t y = vx_arg_validate_int_range(args[ARG_y].u_int, 0, dest->height, VX_QSTR_y);
    // Source corners go through corner_arg, which has its own error text, and not through the
    // shared pair check that arrayblit uses.
    int32_t x1 = corner_arg(args[ARG_x1].u_obj, source->width, VX_QSTR_x1);
    int32_t y1 = corner_arg(args[ARG_y1].u_obj, source->height, VX_QSTR_y1);
    // None stands for the far edge of the source, so leaving out both second corners selects
    // everything from the first corner on.
    int32_t x2 = args[ARG_x2].u_obj == vx_const_none ? source->width
                                                      : corner_arg(args[ARG_x2].u_obj, source->width, VX_QSTR_x2);
    int32_t y2 = args[ARG_y2].u_obj == vx_const_none ? source->height
                                                      : corner_arg(args[ARG_y2].u_obj, source->height, VX_QSTR_y2);
    // Swapped corners are put in order, each axis by itself. The corners (10, 40) and (30, 5)
    // become (10, 5) and (30, 40).
    if (x2 < x1) {
        int32_t t = x1;
        x1 = x2;
        x2 = t;
    }
    if (y2 < y1) {
        int32_t t = y1;
        y1 = y2;
        y2 = t;
    }
    // Two separate skip values are passed, one compared with source pixels and one with
    // destination pixels; either may be absent.
    common_hal_bitmaptools_blit(dest, source, x, y, x1, y1, x2, y2, bitmaptools_skip_arg(args[ARG_skip_source].u_obj),
                                bitmaptools_skip_arg(args[ARG_skip_dest].u_obj));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_blit_obj, 0, bitmaptools_blit);

// Fills a rectangle of the bitmap from a flat buffer whose element count must match the rectangle
// exactly.
static vx_obj_t bitmaptools_arrayblit(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_bitmap, ARG_data, ARG_x1, ARG_y1, ARG_x2, ARG_y2, ARG_skip_index };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_bitmap, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_data, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_x1, VX_ARG_OBJ, {.u_rom_obj = VX_ROM_INT(0)}},
        {VX_QSTR_y1, VX_ARG_OBJ, {.u_rom_obj = VX_ROM_INT(0)}},
        {VX_QSTR_x2, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_y2, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_skip_index, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *dest = bitmaptools_bitmap_arg(args[ARG_bitmap].u_obj, VX_QSTR_bitmap);
    vx_buffer_info_t data;
    vx_get_buffer_raise(args[ARG_data].u_obj, &data, VX_BUFFER_READ);
    // The typecode gives the bytes per element. Limiting it to 1, 2 or 4 also keeps the division
    // and remainder below away from 0.
    size_t elem = vx_binary_get_size('@', data.typecode, nullptr);
    if (elem != 1 && elem != 2 && elem != 4) {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("Invalid %q"), VX_QSTR_data);
    }
    bitmaptools_rect_t r;
    bitmaptools_validate_coord_range_pair(args[ARG_x1].u_obj, args[ARG_y1].u_obj, args[ARG_x2].u_obj,
                                          args[ARG_y2].u_obj, dest->width, dest->height, &r);
    // Counts pixels, with the second corner excluded. The corners are already sorted, so neither
    // factor is negative before the cast to an unsigned type.
    size_t want = (size_t)(r.x2 - r.x1) * (size_t)(r.y2 - r.y1);
    // The byte length is divided, instead of the count being multiplied, so nothing can overflow.
    // A rectangle of 10 by 4 with 2-byte elements needs 80 bytes; 81 also divide to 40, and the
    // remainder test catches them. An empty rectangle accepts only an empty buffer.
    if (data.len / elem != want || data.len % elem != 0) {
        vx_raise_IndexError(VX_ERROR_TEXT("index out of range"));
    }
    bool skip_none = args[ARG_skip_index].u_obj == vx_const_none;
    // The type is 64 bits wide so that it can hold the full unsigned 32-bit range as well as
    // negative numbers.
    int64_t skip = 0;
    if (!skip_none) {
        uint32_t u;
        if (int_as_u32(args[ARG_skip_index].u_obj, &u)) {
            skip = u;
        } else {
            // Reached by a value outside the unsigned range, such as -1, which keeps its sign
            // here. The skip helper of the other copies would drop such a value and skip nothing.
            skip = vx_obj_get_int(args[ARG_skip_index].u_obj);
        }
    }
    common_hal_bitmaptools_arrayblit(dest, data.buf, elem, r.x1, r.y1, r.x2, r.y2, skip_none, skip);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_arrayblit_obj, 0, bitmaptools_arrayblit);

// Checks the description of the pixel data and then leaves the reading to the common_hal function.
// Nothing is read from the file until all the sizes have been accepted.
static vx_obj_t bitmaptools_readinto(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_bitmap, ARG_file, ARG_bits_per_pixel, ARG_element_size, ARG_reverse_pixels, ARG_swap_bytes,
           ARG_reverse_rows };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_bitmap, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_file, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_bits_per_pixel, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_element_size, VX_ARG_INT, {.u_int = 1}},
        {VX_QSTR_reverse_pixels_in_element, VX_ARG_BOOL, {.u_bool = false}},
        {VX_QSTR_swap_bytes_in_element, VX_ARG_BOOL, {.u_bool = false}},
        {VX_QSTR_reverse_rows, VX_ARG_BOOL, {.u_bool = false}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *dest = bitmaptools_bitmap_arg(args[ARG_bitmap].u_obj, VX_QSTR_bitmap);
    vx_int_t element_size = args[ARG_element_size].u_int;
    // An element is the unit in which pixels and bytes can be reversed, so its size is limited to
    // 1, 2 and 4 bytes.
    if (element_size != 1 && element_size != 2 && element_size != 4) {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("invalid element_size %d, must be, 1, 2, or 4"), (int)element_size);
    }
    vx_int_t bits = args[ARG_bits_per_pixel].u_int;
    switch (bits) {
        // A 24-bit pixel takes three bytes and does not fill a 2-byte or 4-byte element evenly, so
        // this depth is accepted only with single bytes.
        case 24:
            if (element_size != 1) {
                vx_raise_ValueError_varg(VX_ERROR_TEXT("invalid element size %d for bits_per_pixel %d\r\n"),
                                         (int)element_size, (int)bits);
            }
            break;
        // The remaining depths are powers of two up to 32 and go with any of the three element
        // sizes.
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
        case 32:
            break;
        default:
            vx_raise_ValueError_varg(VX_ERROR_TEXT("invalid bits_per_pixel %d, must be, 1, 2, 4, 8, 16, 24, or 32"),
                                     (int)bits);
    }
    common_hal_bitmaptools_readinto(dest, args[ARG_file].u_obj, (int)bits, (int)element_size,
                                    args[ARG_reverse_pixels].u_bool, args[ARG_swap_bytes].u_bool,
                                    args[ARG_reverse_rows].u_bool);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_readinto_obj, 0, bitmaptools_readinto);

// An (x, y) tuple, or the default point.
static void clip_point(vx_obj_t obj, int32_t dx, int32_t dy, int32_t *x, int32_t *y) {
    // Handles the default before the type test, because None is not a tuple either. The default
    // point lets one helper serve both the near and the far corner.
    if (obj == vx_const_none) {
        *x = dx;
        *y = dy;
        return;
    }
    // A list is refused even with two items, and a tuple of another length gets the same message.
    // The numbers are not limited here; order_clip does that later.
    if (!vx_obj_is_type(obj, &vx_type_tuple)) {
        vx_raise_ValueError(VX_ERROR_TEXT("clip point must be (x,y) tuple"));
    }
    size_t n;
    vx_obj_t *items;
    vx_obj_get_array(obj, &n, &items);
    if (n != 2) {
        vx_raise_ValueError(VX_ERROR_TEXT("clip point must be (x,y) tuple"));
    }
    *x = vx_obj_get_int(items[0]);
    *y = vx_obj_get_int(items[1]);
}

// Clip corners in order and limited to a bitmap.
static void order_clip(int32_t *x0, int32_t *y0, int32_t *x1, int32_t *y1, int32_t w, int32_t h) {
    // Limits each corner to 0 .. size first and sorts afterwards, so the result is always a valid
    // range, possibly an empty one. With a width of 100, the pair 120 and -5 becomes 100 and 0 and
    // then 0 and 100. Clip corners outside the bitmap are therefore cut quietly and raise no
    // error.
    auto lim = [](int32_t v, int32_t hi) { return v < 0 ? 0 : v > hi ? hi : v; };
    int32_t a = lim(*x0, w), b = lim(*x1, w), c = lim(*y0, h), d = lim(*y1, h);
    *x0 = a < b ? a : b;
    *x1 = a < b ? b : a;
    *y0 = c < d ? c : d;
    *y1 = c < d ? d : c;
}

// Gathers the many optional values, replaces missing ones by defaults taken from the two bitmaps,
// and passes plain numbers on. Only the two bitmaps are positional; everything else must be named.
static vx_obj_t bitmaptools_rotozoom(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_dest, ARG_source, ARG_ox, ARG_oy, ARG_dest_clip0, ARG_dest_clip1, ARG_px, ARG_py, ARG_source_clip0,
           ARG_source_clip1, ARG_angle, ARG_scale, ARG_skip_index };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_dest_bitmap, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_source_bitmap, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_ox, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_oy, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_dest_clip0, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_dest_clip1, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_px, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_py, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_source_clip0, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_source_clip1, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_angle, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_scale, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_skip_index, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *dest = bitmaptools_bitmap_arg(args[ARG_dest].u_obj, VX_QSTR_dest_bitmap);
    displayio_bitmap_t *source = bitmaptools_bitmap_arg(args[ARG_source].u_obj, VX_QSTR_source_bitmap);
    // Source values are stored in the destination, so a source with more bits could hold values
    // that do not fit. A shallower source is accepted.
    if (source->bits_per_value > dest->bits_per_value) {
        vx_raise_ValueError(VX_ERROR_TEXT("source palette too large"));
    }
    // Tells a missing number from a given one, so an explicit 0 is kept and not mistaken for the
    // default.
    auto int_or = [](vx_obj_t o, int32_t d) { return o == vx_const_none ? d : (int32_t)vx_obj_get_int(o); };
    // The default points are the middles, rounded down: a width of 65 gives 32. Given points are
    // not limited and may lie outside their bitmap.
    int32_t ox = int_or(args[ARG_ox].u_obj, dest->width / 2);
    int32_t oy = int_or(args[ARG_oy].u_obj, dest->height / 2);
    int32_t px = int_or(args[ARG_px].u_obj, source->width / 2);
    int32_t py = int_or(args[ARG_py].u_obj, source->height / 2);
    int32_t dc0x, dc0y, dc1x, dc1y, sc0x, sc0y, sc1x, sc1y;
    clip_point(args[ARG_dest_clip0].u_obj, 0, 0, &dc0x, &dc0y);
    // The far corner defaults to the full size, so without clip arguments the whole bitmap takes
    // part.
    clip_point(args[ARG_dest_clip1].u_obj, dest->width, dest->height, &dc1x, &dc1y);
    clip_point(args[ARG_source_clip0].u_obj, 0, 0, &sc0x, &sc0y);
    clip_point(args[ARG_source_clip1].u_obj, source->width, source->height, &sc1x, &sc1y);
    // Runs after the defaults are filled in, once for each bitmap with its own size, so the
    // transform gets sorted ranges that stay inside both.
    order_clip(&dc0x, &dc0y, &dc1x, &dc1y, dest->width, dest->height);
    order_clip(&sc0x, &sc0y, &sc1x, &sc1y, source->width, source->height);
    float angle = args[ARG_angle].u_obj == vx_const_none ? 0.0f : vx_obj_get_float(args[ARG_angle].u_obj);
    float scale = args[ARG_scale].u_obj == vx_const_none ? 1.0f : vx_obj_get_float(args[ARG_scale].u_obj);
    // The negated comparison is deliberate in form: a NaN compares false with everything, so
    // testing for less than or equal to 0 would let it through.
    if (!(scale > 0.0f)) {
        scale = 1.0f;  // negative, zero or not a number
    }
    common_hal_bitmaptools_rotozoom(dest, ox, oy, dc0x, dc0y, dc1x, dc1y, source, px, py, sc0x, sc0y, sc1x, sc1y,
                                    angle, scale, bitmaptools_skip_arg(args[ARG_skip_index].u_obj));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_rotozoom_obj, 0, bitmaptools_rotozoom);

// ---- Conversions -------------------------------------------------------------------

static vx_obj_t bitmaptools_alphablend(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    // The last four names belong to keyword-only arguments; the order must stay that of the table
    // below.
    enum { ARG_dest, ARG_source1, ARG_source2, ARG_colorspace, ARG_factor1, ARG_factor2, ARG_blendmode, ARG_skip1,
           ARG_skip2, ARG_mask };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_dest_bitmap, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_source_bitmap_1, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_source_bitmap_2, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_colorspace, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_factor_1, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_factor_2, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_blendmode, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_PTR(&blendmode_normal_obj)}},
        {VX_QSTR_skip_source1_index, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_skip_source2_index, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_mask, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *dest = bitmaptools_bitmap_arg(args[ARG_dest].u_obj, VX_QSTR_dest_bitmap);
    displayio_bitmap_t *s1 = bitmaptools_bitmap_arg(args[ARG_source1].u_obj, VX_QSTR_source_bitmap_1);
    displayio_bitmap_t *s2 = bitmaptools_bitmap_arg(args[ARG_source2].u_obj, VX_QSTR_source_bitmap_2);
    displayio_colorspace_t cs = displayio_colorspace_from_obj(args[ARG_colorspace].u_obj, VX_QSTR_colorspace);
    float f1 = args[ARG_factor1].u_obj == vx_const_none ? 0.5f : vx_obj_get_float(args[ARG_factor1].u_obj);
    // When only the first factor is given, the second completes it to 1: 0.3 gives 0.7. With
    // neither, both are 0.5. An explicit second factor stands on its own, so the two need not add
    // up to 1.
    float f2 = args[ARG_factor2].u_obj == vx_const_none ? 1.0f - f1 : vx_obj_get_float(args[ARG_factor2].u_obj);
    bitmaptools_blendmode_t mode =
        (bitmaptools_blendmode_t)enum_value(args[ARG_blendmode].u_obj, &bitmaptools_blendmode_type, VX_QSTR_blendmode);
    // Both sources are compared with the destination, so the depth tests in the switch need to
    // look at the destination only.
    if (dest->width != s1->width || dest->width != s2->width || dest->height != s1->height ||
        dest->height != s2->height || dest->bits_per_value != s1->bits_per_value ||
        dest->bits_per_value != s2->bits_per_value) {
        vx_raise_ValueError(VX_ERROR_TEXT("Bitmap size and bits per value must match"));
    }
    // Ties the colour space to a pixel depth: 8 bits for L8 and 16 for the four 565 forms. Other
    // colour spaces end in the default branch, so the blend code sees only these five.
    switch (cs) {
        case DISPLAYIO_COLORSPACE_L8:
            if (dest->bits_per_value != 8) {
                vx_raise_ValueError(VX_ERROR_TEXT("For L8 colorspace, input bitmap must have 8 bits per pixel"));
            }
            break;
        case DISPLAYIO_COLORSPACE_RGB565:
        case DISPLAYIO_COLORSPACE_RGB565_SWAPPED:
        case DISPLAYIO_COLORSPACE_BGR565:
        case DISPLAYIO_COLORSPACE_BGR565_SWAPPED:
            if (dest->bits_per_value != 16) {
                vx_raise_ValueError(VX_ERROR_TEXT("For RGB colorspaces, input bitmap must have 16 bits per pixel"));
            }
            break;
        default:
            vx_raise_ValueError(VX_ERROR_TEXT("Unsupported colorspace"));
    }
    // Stays null without a mask argument. A given mask has its own depth rule, 8 bits, whatever
    // the depth of the blended bitmaps, but must share their size.
    displayio_bitmap_t *mask = nullptr;
    if (args[ARG_mask].u_obj != vx_const_none) {
        mask = bitmaptools_bitmap_arg(args[ARG_mask].u_obj, VX_QSTR_mask);
        if (mask->bits_per_value != 8) {
            vx_raise_ValueError(VX_ERROR_TEXT("Mask bitmap must have 8 bits per pixel"));
        }
        if (mask->width != dest->width || mask->height != dest->height) {
            vx_raise_ValueError(VX_ERROR_TEXT("Mask bitmap size must match the other bitmaps"));
        }
    }
    // The skip values are converted last, separately for each source, so that one source can have
    // a skipped value while the other has none.
    common_hal_bitmaptools_alphablend(dest, s1, s2, cs, f1, f2, mode, bitmaptools_skip_arg(args[ARG_skip1].u_obj),
                                      bitmaptools_skip_arg(args[ARG_skip2].u_obj), mask);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_alphablend_obj, 0, bitmaptools_alphablend);

// Converts a colour or grey bitmap to the destination's depth with the chosen algorithm, Atkinson
// unless the script names another.
static vx_obj_t bitmaptools_dither(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_dest, ARG_source, ARG_colorspace, ARG_algorithm };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_dest_bitmap, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_source_bitmap, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_source_colorspace, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_algorithm, VX_ARG_OBJ, {.u_rom_obj = VX_ROM_PTR(&dither_atkinson_obj)}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *dest = bitmaptools_bitmap_arg(args[ARG_dest].u_obj, VX_QSTR_dest_bitmap);
    displayio_bitmap_t *source = bitmaptools_bitmap_arg(args[ARG_source].u_obj, VX_QSTR_source_bitmap);
    displayio_colorspace_t cs = displayio_colorspace_from_obj(args[ARG_colorspace].u_obj, VX_QSTR_source_colorspace);
    // The member's stored number becomes the C enumeration again; the type check inside enum_value
    // keeps other numbers from reaching the cast.
    bitmaptools_dither_algorithm_t algorithm = (bitmaptools_dither_algorithm_t)enum_value(
        args[ARG_algorithm].u_obj, &bitmaptools_dither_algorithm_type, VX_QSTR_algorithm);
    // Pixels correspond one to one, so there is no scaling and the sizes must be equal. The depths
    // may differ, and they are tested separately.
    if (dest->width != source->width || dest->height != source->height) {
        vx_raise_ValueError(VX_ERROR_TEXT("bitmap sizes must match"));
    }
    if (dest->bits_per_value != 1 && dest->bits_per_value != 16) {
        vx_raise_ValueError(VX_ERROR_TEXT("source_bitmap must have value_count of 2 or 65536"));
    }
    // Here the colour space describes the source alone, so its depth is tested and not the
    // destination's. A 16-bit L8 source or an 8-bit RGB565 source is refused.
    switch (cs) {
        case DISPLAYIO_COLORSPACE_RGB565:
        case DISPLAYIO_COLORSPACE_RGB565_SWAPPED:
        case DISPLAYIO_COLORSPACE_BGR565:
        case DISPLAYIO_COLORSPACE_BGR565_SWAPPED:
            if (source->bits_per_value != 16) {
                vx_raise_ValueError(VX_ERROR_TEXT("source_bitmap must have value_count of 65536"));
            }
            break;
        case DISPLAYIO_COLORSPACE_L8:
            if (source->bits_per_value != 8) {
                vx_raise_ValueError(VX_ERROR_TEXT("source_bitmap must have value_count of 8"));
            }
            break;
        default:
            vx_raise_ValueError(VX_ERROR_TEXT("unsupported colorspace for dither"));
    }
    common_hal_bitmaptools_dither(dest, source, cs, algorithm);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_dither_obj, 0, bitmaptools_dither);

// The two enumeration types are published with the functions, since scripts reach the members
// through them, as in bitmaptools.DitherAlgorithm.FloydStenberg.
static const vx_rom_map_elem_t bitmaptools_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_bitmaptools)},
    {VX_ROM_QSTR(VX_QSTR_alphablend), VX_ROM_PTR(&bitmaptools_alphablend_obj)},
    {VX_ROM_QSTR(VX_QSTR_arrayblit), VX_ROM_PTR(&bitmaptools_arrayblit_obj)},
    {VX_ROM_QSTR(VX_QSTR_blit), VX_ROM_PTR(&bitmaptools_blit_obj)},
    {VX_ROM_QSTR(VX_QSTR_boundary_fill), VX_ROM_PTR(&bitmaptools_boundary_fill_obj)},
    {VX_ROM_QSTR(VX_QSTR_dither), VX_ROM_PTR(&bitmaptools_dither_obj)},
    {VX_ROM_QSTR(VX_QSTR_draw_circle), VX_ROM_PTR(&bitmaptools_draw_circle_obj)},
    {VX_ROM_QSTR(VX_QSTR_draw_line), VX_ROM_PTR(&bitmaptools_draw_line_obj)},
    {VX_ROM_QSTR(VX_QSTR_draw_polygon), VX_ROM_PTR(&bitmaptools_draw_polygon_obj)},
    {VX_ROM_QSTR(VX_QSTR_fill_region), VX_ROM_PTR(&bitmaptools_fill_region_obj)},
    {VX_ROM_QSTR(VX_QSTR_readinto), VX_ROM_PTR(&bitmaptools_readinto_obj)},
    {VX_ROM_QSTR(VX_QSTR_replace_color), VX_ROM_PTR(&bitmaptools_replace_color_obj)},
    {VX_ROM_QSTR(VX_QSTR_rotozoom), VX_ROM_PTR(&bitmaptools_rotozoom_obj)},
    {VX_ROM_QSTR(VX_QSTR_BlendMode), VX_ROM_PTR(&bitmaptools_blendmode_type)},
    {VX_ROM_QSTR(VX_QSTR_DitherAlgorithm), VX_ROM_PTR(&bitmaptools_dither_algorithm_type)},
};
static VX_DEFINE_CONST_DICT(bitmaptools_module_globals, bitmaptools_module_globals_table);

extern const vx_obj_module_t bitmaptools_module;
// The dictionary is constant while the module's field is a plain pointer, so the cast removes
// const. The table must still be treated as read-only.
const vx_obj_module_t bitmaptools_module = {{&vx_type_module},
                                            const_cast<vx_obj_dict_t *>(&bitmaptools_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_bitmaptools, bitmaptools_module);
