// The shape layer's type, its draw-protocol table, and the properties all
// three shape classes share.
#include "shared-bindings/vectorio/VectorShape.h"

#include "py/argcheck.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/Palette.h"

// Internal: not exported by the module.
VX_DEFINE_CONST_OBJ_TYPE(vectorio_vector_shape_type, VX_QSTR_VectorShape, 0);

const vectorio_draw_protocol_impl_t vectorio_vector_shape_draw_protocol_impl = {
    vectorio_vector_shape_fill_area,
    vectorio_vector_shape_get_dirty_area,
    vectorio_vector_shape_update_transform,
    vectorio_vector_shape_finish_refresh,
    vectorio_vector_shape_get_refresh_areas,
    common_hal_vectorio_vector_shape_set_dirty,
    vectorio_vector_shape_set_in_group,
};

vx_obj_t vectorio_validate_pixel_shader(vx_obj_t shader) {
    if (vx_obj_is_type(shader, &displayio_palette_type) || vx_obj_is_type(shader, &displayio_colorconverter_type)) {
        return shader;
    }
    vx_raise_TypeError_varg(VX_ERROR_TEXT("unsupported %q type"), VX_QSTR_pixel_shader);
}

int16_t vectorio_validate_coordinate(vx_obj_t v, qstr name) {
    return (int16_t)vx_arg_validate_int_range(vx_obj_get_int(v), -32768, 32767, name);
}

vx_obj_t vectorio_vector_shape_make_new(vectorio_ishape_t ishape, vx_obj_t pixel_shader, vx_obj_t x, vx_obj_t y) {
    int16_t x16 = vectorio_validate_coordinate(x, VX_QSTR_x);
    int16_t y16 = vectorio_validate_coordinate(y, VX_QSTR_y);
    vectorio_vector_shape_t *self = vx_obj_malloc(vectorio_vector_shape_t, &vectorio_vector_shape_type);
    common_hal_vectorio_vector_shape_construct(self, ishape, vectorio_validate_pixel_shader(pixel_shader), x16, y16);
    return VX_OBJ_FROM_PTR(self);
}

// The layer of a shape object, through its draw protocol.
static vectorio_vector_shape_t *layer_of(vx_obj_t shape) {
    const vectorio_draw_protocol_t *p =
        static_cast<const vectorio_draw_protocol_t *>(vx_proto_get_or_throw(VX_QSTR_protocol_draw, shape));
    return VX_OBJ_TO_PTR<vectorio_vector_shape_t>(p->draw_get_protocol_self(shape));
}

static vx_obj_t vector_shape_get_x(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_vectorio_vector_shape_get_x(layer_of(self_in)));
}
static vx_obj_t vector_shape_set_x(vx_obj_t self_in, vx_obj_t x) {
    common_hal_vectorio_vector_shape_set_x(layer_of(self_in), vectorio_validate_coordinate(x, VX_QSTR_x));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(vector_shape_get_x_obj, vector_shape_get_x);
static VX_DEFINE_CONST_FUN_OBJ_2(vector_shape_set_x_obj, vector_shape_set_x);
const vx_obj_property_t vectorio_vector_shape_x_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&vector_shape_get_x_obj), VX_ROM_PTR(&vector_shape_set_x_obj), vx_const_none}};

static vx_obj_t vector_shape_get_y(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_vectorio_vector_shape_get_y(layer_of(self_in)));
}
static vx_obj_t vector_shape_set_y(vx_obj_t self_in, vx_obj_t y) {
    common_hal_vectorio_vector_shape_set_y(layer_of(self_in), vectorio_validate_coordinate(y, VX_QSTR_y));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(vector_shape_get_y_obj, vector_shape_get_y);
static VX_DEFINE_CONST_FUN_OBJ_2(vector_shape_set_y_obj, vector_shape_set_y);
const vx_obj_property_t vectorio_vector_shape_y_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&vector_shape_get_y_obj), VX_ROM_PTR(&vector_shape_set_y_obj), vx_const_none}};

static vx_obj_t vector_shape_get_location(vx_obj_t self_in) {
    vectorio_vector_shape_t *self = layer_of(self_in);
    vx_obj_t items[2] = {VX_OBJ_NEW_SMALL_INT(self->x), VX_OBJ_NEW_SMALL_INT(self->y)};
    return vx_obj_new_tuple(2, items);
}
static vx_obj_t vector_shape_set_location(vx_obj_t self_in, vx_obj_t location) {
    vectorio_vector_shape_t *self = layer_of(self_in);
    size_t n;
    vx_obj_t *items;
    vx_obj_get_array(location, &n, &items);
    vx_arg_validate_length(n, 2, VX_QSTR_location);
    int16_t x = vectorio_validate_coordinate(items[0], VX_QSTR_x);
    int16_t y = vectorio_validate_coordinate(items[1], VX_QSTR_y);
    common_hal_vectorio_vector_shape_set_location(self, x, y);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(vector_shape_get_location_obj, vector_shape_get_location);
static VX_DEFINE_CONST_FUN_OBJ_2(vector_shape_set_location_obj, vector_shape_set_location);
const vx_obj_property_t vectorio_vector_shape_location_obj = {
    {&vx_type_property},
    {VX_ROM_PTR(&vector_shape_get_location_obj), VX_ROM_PTR(&vector_shape_set_location_obj), vx_const_none}};

static vx_obj_t vector_shape_get_hidden(vx_obj_t self_in) {
    return vx_obj_new_bool(common_hal_vectorio_vector_shape_get_hidden(layer_of(self_in)));
}
static vx_obj_t vector_shape_set_hidden(vx_obj_t self_in, vx_obj_t hidden) {
    common_hal_vectorio_vector_shape_set_hidden(layer_of(self_in), vx_obj_is_true(hidden));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(vector_shape_get_hidden_obj, vector_shape_get_hidden);
static VX_DEFINE_CONST_FUN_OBJ_2(vector_shape_set_hidden_obj, vector_shape_set_hidden);
const vx_obj_property_t vectorio_vector_shape_hidden_obj = {
    {&vx_type_property},
    {VX_ROM_PTR(&vector_shape_get_hidden_obj), VX_ROM_PTR(&vector_shape_set_hidden_obj), vx_const_none}};

static vx_obj_t vector_shape_get_pixel_shader(vx_obj_t self_in) {
    return common_hal_vectorio_vector_shape_get_pixel_shader(layer_of(self_in));
}
static vx_obj_t vector_shape_set_pixel_shader(vx_obj_t self_in, vx_obj_t shader) {
    vectorio_vector_shape_t *self = layer_of(self_in);
    common_hal_vectorio_vector_shape_set_pixel_shader(self, vectorio_validate_pixel_shader(shader));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(vector_shape_get_pixel_shader_obj, vector_shape_get_pixel_shader);
static VX_DEFINE_CONST_FUN_OBJ_2(vector_shape_set_pixel_shader_obj, vector_shape_set_pixel_shader);
const vx_obj_property_t vectorio_vector_shape_pixel_shader_obj = {
    {&vx_type_property},
    {VX_ROM_PTR(&vector_shape_get_pixel_shader_obj), VX_ROM_PTR(&vector_shape_set_pixel_shader_obj), vx_const_none}};

static vx_obj_t vector_shape_contains(vx_obj_t self_in, vx_obj_t x, vx_obj_t y) {
    int16_t x16 = vectorio_validate_coordinate(x, VX_QSTR_x);
    int16_t y16 = vectorio_validate_coordinate(y, VX_QSTR_y);
    return vx_obj_new_bool(common_hal_vectorio_vector_shape_contains(layer_of(self_in), x16, y16));
}
VX_DEFINE_CONST_FUN_OBJ_3(vectorio_vector_shape_contains_obj, vector_shape_contains);
