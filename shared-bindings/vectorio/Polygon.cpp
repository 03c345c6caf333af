// vectorio.Polygon: a filled polygon.
#include "shared-bindings/vectorio/Polygon.h"

#include "py/argcheck.h"
#include "py/objproperty.h"
#include "py/runtime.h"
#include "shared-bindings/vectorio/VectorShape.h"

static vectorio_polygon_t *native_polygon(vx_obj_t self_in) {
    vx_obj_t native = vx_obj_cast_to_native_base(self_in, VX_OBJ_FROM_PTR(&vectorio_polygon_type));
    if (native == VX_OBJ_NULL) {
        vx_raise_TypeError_varg(VX_ERROR_TEXT("unsupported %q type"), VX_QSTR_shape);
    }
    return VX_OBJ_TO_PTR<vectorio_polygon_t>(native);
}

static vx_obj_t polygon_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    enum { ARG_pixel_shader, ARG_points, ARG_x, ARG_y, ARG_color_index };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_pixel_shader, VX_ARG_OBJ | VX_ARG_KW_ONLY | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_points, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_x, VX_ARG_OBJ, {.u_rom_obj = VX_ROM_INT(0)}},
        {VX_QSTR_y, VX_ARG_OBJ, {.u_rom_obj = VX_ROM_INT(0)}},
        {VX_QSTR_color_index, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_obj_t points = vx_arg_validate_type(args[ARG_points].u_obj, &vx_type_list, VX_QSTR_points);
    vectorio_polygon_t *self = vx_obj_malloc(vectorio_polygon_t, type);
    common_hal_vectorio_polygon_construct(self, points, (uint16_t)args[ARG_color_index].u_int);
    vectorio_ishape_t ishape = {VX_OBJ_FROM_PTR(self), common_hal_vectorio_polygon_get_area,
                                common_hal_vectorio_polygon_get_pixel, common_hal_vectorio_polygon_get_spans};
    self->draw_protocol_instance =
        vectorio_vector_shape_make_new(ishape, args[ARG_pixel_shader].u_obj, args[ARG_x].u_obj, args[ARG_y].u_obj);
    vectorio_event_t on_dirty = {self->draw_protocol_instance, vectorio_vector_shape_event};
    common_hal_vectorio_polygon_set_on_dirty(self, on_dirty);
    return VX_OBJ_FROM_PTR(self);
}

static vx_obj_t polygon_draw_protocol_self(vx_obj_t self_in) {
    return native_polygon(self_in)->draw_protocol_instance;
}

static const vectorio_draw_protocol_t polygon_draw_protocol = {
    VX_QSTR_protocol_draw, polygon_draw_protocol_self, &vectorio_vector_shape_draw_protocol_impl,
};

static vx_obj_t polygon_get_points(vx_obj_t self_in) {
    return common_hal_vectorio_polygon_get_points(native_polygon(self_in));
}
static vx_obj_t polygon_set_points(vx_obj_t self_in, vx_obj_t points) {
    vx_arg_validate_type(points, &vx_type_list, VX_QSTR_points);
    common_hal_vectorio_polygon_set_points(native_polygon(self_in), points);
    return vx_const_none;
}
VX_PROPERTY_GETSET(polygon_points_obj, polygon_get_points, polygon_set_points);

static vx_obj_t polygon_get_color_index(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_vectorio_polygon_get_color_index(native_polygon(self_in)));
}
static vx_obj_t polygon_set_color_index(vx_obj_t self_in, vx_obj_t v) {
    common_hal_vectorio_polygon_set_color_index(native_polygon(self_in), (uint16_t)vx_obj_get_int(v));
    return vx_const_none;
}
VX_PROPERTY_GETSET(polygon_color_index_obj, polygon_get_color_index, polygon_set_color_index);

static const vx_rom_map_elem_t polygon_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_points), VX_ROM_PTR(&polygon_points_obj)},
    {VX_ROM_QSTR(VX_QSTR_color_index), VX_ROM_PTR(&polygon_color_index_obj)},
    VECTORIO_VECTOR_SHAPE_PROPERTIES,
};
static VX_DEFINE_CONST_DICT(polygon_locals_dict, polygon_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(vectorio_polygon_type, VX_QSTR_Polygon, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(polygon_make_new),
    vx_slot_protocol(&polygon_draw_protocol),
    vx_slot_locals_dict(&polygon_locals_dict));
