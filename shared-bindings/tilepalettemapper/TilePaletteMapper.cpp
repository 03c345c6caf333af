// tilepalettemapper.TilePaletteMapper(pixel_shader, input_color_count),
// indexed by tile like its tile grid.
#include "shared-bindings/tilepalettemapper/TilePaletteMapper.h"

#include "py/argcheck.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/objproperty.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/Palette.h"

static vx_obj_t mapper_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    enum { ARG_pixel_shader, ARG_input_color_count };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_pixel_shader, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_input_color_count, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_obj_t shader = args[ARG_pixel_shader].u_obj;
    if (!vx_obj_is_type(shader, &displayio_palette_type) && !vx_obj_is_type(shader, &displayio_colorconverter_type)) {
        vx_raise_TypeError_varg(VX_ERROR_TEXT("unsupported %q type"), VX_QSTR_pixel_shader);
    }
    vx_int_t count = vx_arg_validate_int_range(args[ARG_input_color_count].u_int, 1, 65535, VX_QSTR_input_color_count);
    tilepalettemapper_tilepalettemapper_t *self = vx_obj_malloc(tilepalettemapper_tilepalettemapper_t, type);
    common_hal_tilepalettemapper_tilepalettemapper_construct(self, shader, (uint16_t)count);
    return VX_OBJ_FROM_PTR(self);
}

static tilepalettemapper_tilepalettemapper_t *native(vx_obj_t self_in) {
    return VX_OBJ_TO_PTR<tilepalettemapper_tilepalettemapper_t>(self_in);
}

static vx_obj_t mapper_get_width(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_tilepalettemapper_tilepalettemapper_get_width(native(self_in)));
}
VX_PROPERTY_GETTER(mapper_width_obj, mapper_get_width);

static vx_obj_t mapper_get_height(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_tilepalettemapper_tilepalettemapper_get_height(native(self_in)));
}
VX_PROPERTY_GETTER(mapper_height_obj, mapper_get_height);

static vx_obj_t mapper_get_pixel_shader(vx_obj_t self_in) {
    return common_hal_tilepalettemapper_tilepalettemapper_get_pixel_shader(native(self_in));
}
VX_PROPERTY_GETTER(mapper_pixel_shader_obj, mapper_get_pixel_shader);

static vx_obj_t mapper_get_tilegrid(vx_obj_t self_in) {
    return common_hal_tilepalettemapper_tilepalettemapper_get_tilegrid(native(self_in));
}
VX_PROPERTY_GETTER(mapper_tilegrid_obj, mapper_get_tilegrid);

static vx_obj_t mapper_subscr(vx_obj_t self_in, vx_obj_t index_obj, vx_obj_t value) {
    tilepalettemapper_tilepalettemapper_t *self = native(self_in);
    if (vx_obj_is_type(index_obj, &vx_type_slice)) {
        vx_raise_NotImplementedError(VX_ERROR_TEXT("Slices not supported"));
    }
    if (value == VX_OBJ_NULL) {
        return VX_OBJ_NULL;  // deletion is not supported
    }
    vx_int_t x, y;
    if (vx_obj_is_int(index_obj)) {
        vx_int_t i = vx_obj_get_int(index_obj);
        if (i < 0 || self->width_in_tiles == 0) {
            vx_raise_IndexError(VX_ERROR_TEXT("Tile index out of bounds"));
        }
        x = i % self->width_in_tiles;
        y = i / self->width_in_tiles;
    } else {
        vx_obj_t *items;
        vx_obj_get_array_fixed_n(index_obj, 2, &items);
        x = vx_obj_get_int(items[0]);
        y = vx_obj_get_int(items[1]);
    }
    if (x < 0 || x >= self->width_in_tiles || y < 0 || y >= self->height_in_tiles) {
        vx_raise_IndexError(VX_ERROR_TEXT("Tile index out of bounds"));
    }
    uint32_t *mapping = common_hal_tilepalettemapper_tilepalettemapper_get_mapping(self, (uint16_t)x, (uint16_t)y);
    if (value == VX_OBJ_SENTINEL) {
        vx_obj_t t = vx_obj_new_tuple(self->input_color_count, nullptr);
        vx_obj_tuple_t *tuple = VX_OBJ_TO_PTR<vx_obj_tuple_t>(t);
        for (uint32_t i = 0; i < self->input_color_count; i++) {
            tuple->items[i] = vx_obj_new_int_from_uint(mapping[i]);
        }
        return t;
    }
    size_t len;
    vx_obj_t *items;
    vx_obj_get_array(value, &len, &items);
    vx_arg_validate_length_max(len, self->input_color_count, VX_QSTR_mapping_length);
    vx_int_t top = 0xFFFFFF;
    if (vx_obj_is_type(self->pixel_shader, &displayio_palette_type)) {
        top = (vx_int_t)common_hal_displayio_palette_get_len(VX_OBJ_TO_PTR<displayio_palette_t>(self->pixel_shader)) - 1;
    }
    uint32_t values[64];
    uint32_t *buf = len <= 64 ? values : static_cast<uint32_t *>(m_malloc_without_collect(len * sizeof(uint32_t)));
    for (size_t i = 0; i < len; i++) {
        buf[i] = (uint32_t)vx_arg_validate_int_range(vx_obj_get_int(items[i]), 0, top, VX_QSTR_mapping_value);
    }
    common_hal_tilepalettemapper_tilepalettemapper_set_mapping(self, (uint16_t)x, (uint16_t)y, buf, len);
    if (buf != values) {
        m_free(buf);
    }
    return vx_const_none;
}

static const vx_rom_map_elem_t mapper_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_width), VX_ROM_PTR(&mapper_width_obj)},
    {VX_ROM_QSTR(VX_QSTR_height), VX_ROM_PTR(&mapper_height_obj)},
    {VX_ROM_QSTR(VX_QSTR_pixel_shader), VX_ROM_PTR(&mapper_pixel_shader_obj)},
    {VX_ROM_QSTR(VX_QSTR_tilegrid), VX_ROM_PTR(&mapper_tilegrid_obj)},
};
static VX_DEFINE_CONST_DICT(mapper_locals_dict, mapper_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(tilepalettemapper_tilepalettemapper_type, VX_QSTR_TilePaletteMapper, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(mapper_make_new),
    vx_slot_subscr(mapper_subscr),
    vx_slot_locals_dict(&mapper_locals_dict));
