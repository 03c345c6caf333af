// displayio.ColorConverter: conversion of one colour, dithering and the
// transparent input colour.
#include "shared-bindings/displayio/ColorConverter.h"

#include "py/argcheck.h"
#include "py/objint.h"
#include "py/objproperty.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Colorspace.h"

// Lets scripts create a converter for one input colorspace and run colours through it.
// Construction parses the keyword arguments and turns the colorspace member into its enum value;
// the methods then unwrap the object and delegate to the common_hal functions. The dither setting
// and the transparent colour belong to the converter object, so changing them affects that object
// and not the class. convert and make_transparent read their colour through the same helper, so
// equal integers reach both as equal 32-bit values.
static vx_obj_t colorconverter_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                        const vx_obj_t *all_args) {
    enum { ARG_input_colorspace, ARG_dither };
    // Both arguments are keyword only; with neither given, the converter takes RGB888 input and
    // does not dither.
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_input_colorspace, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_PTR(&displayio_colorspace_RGB888_obj)}},
        {VX_QSTR_dither, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // Resolving the colorspace before the allocation means that a wrong argument raises before any
    // converter exists.
    displayio_colorspace_t format = displayio_colorspace_from_obj(args[ARG_input_colorspace].u_obj,
                                                                  VX_QSTR_input_colorspace);
    displayio_colorconverter_t *self = vx_obj_malloc(displayio_colorconverter_t, type);
    common_hal_displayio_colorconverter_construct(self, args[ARG_dither].u_bool, format);
    return VX_OBJ_FROM_PTR(self);
}

// An input colour: any integer, taken as its low 32 bits.
static uint32_t color_arg(vx_obj_t color) {
    // The type check comes first so that a non-integer is reported under the name color. The
    // truncating read then accepts any size or sign: both 0x1FFFFFFFF and -1 become 0xFFFFFFFF.
    vx_arg_validate_type_int(color, VX_QSTR_color);
    return (uint32_t)vx_obj_get_int_truncated(color);
}

static vx_obj_t colorconverter_convert(vx_obj_t self_in, vx_obj_t color) {
    displayio_colorconverter_t *self = VX_OBJ_TO_PTR<displayio_colorconverter_t>(self_in);
    // The result is boxed as unsigned, so a value with bit 31 set stays positive.
    return vx_obj_new_int_from_uint(common_hal_displayio_colorconverter_convert(self, color_arg(color)));
}
static VX_DEFINE_CONST_FUN_OBJ_2(colorconverter_convert_obj, colorconverter_convert);

static vx_obj_t colorconverter_make_transparent(vx_obj_t self_in, vx_obj_t color) {
    displayio_colorconverter_t *self = VX_OBJ_TO_PTR<displayio_colorconverter_t>(self_in);
    common_hal_displayio_colorconverter_make_transparent(self, color_arg(color));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(colorconverter_make_transparent_obj, colorconverter_make_transparent);

static vx_obj_t colorconverter_make_opaque(vx_obj_t self_in, vx_obj_t color) {
    displayio_colorconverter_t *self = VX_OBJ_TO_PTR<displayio_colorconverter_t>(self_in);
    // The colour argument must be supplied but is not read, so an object of any type is accepted;
    // the call receives 0 in its place.
    common_hal_displayio_colorconverter_make_opaque(self, 0);
    (void)color;
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(colorconverter_make_opaque_obj, colorconverter_make_opaque);

static vx_obj_t colorconverter_get_dither(vx_obj_t self_in) {
    return vx_obj_new_bool(
        common_hal_displayio_colorconverter_get_dither(VX_OBJ_TO_PTR<displayio_colorconverter_t>(self_in)));
}
static vx_obj_t colorconverter_set_dither(vx_obj_t self_in, vx_obj_t dither) {
    // The new setting is taken by truth value, so any object can be assigned, not just True or
    // False.
    common_hal_displayio_colorconverter_set_dither(VX_OBJ_TO_PTR<displayio_colorconverter_t>(self_in),
                                                   vx_obj_is_true(dither));
    return vx_const_none;
}
VX_PROPERTY_GETSET(colorconverter_dither_obj, colorconverter_get_dither, colorconverter_set_dither);

static const vx_rom_map_elem_t colorconverter_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_convert), VX_ROM_PTR(&colorconverter_convert_obj)},
    {VX_ROM_QSTR(VX_QSTR_dither), VX_ROM_PTR(&colorconverter_dither_obj)},
    {VX_ROM_QSTR(VX_QSTR_make_transparent), VX_ROM_PTR(&colorconverter_make_transparent_obj)},
    {VX_ROM_QSTR(VX_QSTR_make_opaque), VX_ROM_PTR(&colorconverter_make_opaque_obj)},
};
static VX_DEFINE_CONST_DICT(colorconverter_locals_dict, colorconverter_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(displayio_colorconverter_type, VX_QSTR_ColorConverter, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(colorconverter_make_new),
    vx_slot_locals_dict(&colorconverter_locals_dict));
