// vectorio.Circle: a filled circle.
#include "shared-bindings/vectorio/Circle.h"

#include "py/argcheck.h"
#include "py/objproperty.h"
#include "py/runtime.h"
#include "shared-bindings/vectorio/VectorShape.h"

static vectorio_circle_t *native_circle(vx_obj_t self_in) {
    vx_obj_t native = vx_obj_cast_to_native_base(self_in, VX_OBJ_FROM_PTR(&vectorio_circle_type));
    if (native == VX_OBJ_NULL) {
        vx_raise_TypeError_varg(VX_ERROR_TEXT("unsupported %q type"), VX_QSTR_shape);
    }
    return VX_OBJ_TO_PTR<vectorio_circle_t>(native);
}

static vx_obj_t circle_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    enum { ARG_pixel_shader, ARG_radius, ARG_x, ARG_y, ARG_color_index };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_pixel_shader, VX_ARG_OBJ | VX_ARG_KW_ONLY | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_radius, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_x, VX_ARG_OBJ, {.u_rom_obj = VX_ROM_INT(0)}},
        {VX_QSTR_y, VX_ARG_OBJ, {.u_rom_obj = VX_ROM_INT(0)}},
        {VX_QSTR_color_index, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_int_t radius = vx_arg_validate_int_range(args[ARG_radius].u_int, 1, 32767, VX_QSTR_radius);
    vectorio_circle_t *self = vx_obj_malloc(vectorio_circle_t, type);
    common_hal_vectorio_circle_construct(self, (uint16_t)radius, (uint16_t)args[ARG_color_index].u_int);
    vectorio_ishape_t ishape = {VX_OBJ_FROM_PTR(self), common_hal_vectorio_circle_get_area,
                                common_hal_vectorio_circle_get_pixel, common_hal_vectorio_circle_get_spans};
    self->draw_protocol_instance =
        vectorio_vector_shape_make_new(ishape, args[ARG_pixel_shader].u_obj, args[ARG_x].u_obj, args[ARG_y].u_obj);
    vectorio_event_t on_dirty = {self->draw_protocol_instance, vectorio_vector_shape_event};
    common_hal_vectorio_circle_set_on_dirty(self, on_dirty);
    return VX_OBJ_FROM_PTR(self);
}

static vx_obj_t circle_draw_protocol_self(vx_obj_t self_in) {
    return native_circle(self_in)->draw_protocol_instance;
}

static const vectorio_draw_protocol_t circle_draw_protocol = {
    VX_QSTR_protocol_draw, circle_draw_protocol_self, &vectorio_vector_shape_draw_protocol_impl,
};

static vx_obj_t circle_get_radius(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_vectorio_circle_get_radius(native_circle(self_in)));
}
// Cut to 16 bits, without its sign.
static vx_obj_t circle_set_radius(vx_obj_t self_in, vx_obj_t v) {
    int16_t s = (int16_t)vx_obj_get_int(v);
    common_hal_vectorio_circle_set_radius(native_circle(self_in), (uint16_t)(s < 0 ? -(int32_t)s : s));
    return vx_const_none;
}
VX_PROPERTY_GETSET(circle_radius_obj, circle_get_radius, circle_set_radius);

static vx_obj_t circle_get_color_index(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_vectorio_circle_get_color_index(native_circle(self_in)));
}
static vx_obj_t circle_set_color_index(vx_obj_t self_in, vx_obj_t v) {
    common_hal_vectorio_circle_set_color_index(native_circle(self_in), (uint16_t)vx_obj_get_int(v));
    return vx_const_none;
}
VX_PROPERTY_GETSET(circle_color_index_obj, circle_get_color_index, circle_set_color_index);

static const vx_rom_map_elem_t circle_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_radius), VX_ROM_PTR(&circle_radius_obj)},
    {VX_ROM_QSTR(VX_QSTR_color_index), VX_ROM_PTR(&circle_color_index_obj)},
    VECTORIO_VECTOR_SHAPE_PROPERTIES,
};
static VX_DEFINE_CONST_DICT(circle_locals_dict, circle_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(vectorio_circle_type, VX_QSTR_Circle, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(circle_make_new),
    vx_slot_protocol(&circle_draw_protocol),
    vx_slot_locals_dict(&circle_locals_dict));
