// The shape layer's operations, and the properties every vector shape class
// shares (they reach the layer through the shape's draw protocol).
#pragma once

#include "py/objproperty.h"
#include "shared-module/vectorio/VectorShape.h"

void common_hal_vectorio_vector_shape_construct(vectorio_vector_shape_t *self, vectorio_ishape_t ishape,
                                                vx_obj_t pixel_shader, int32_t x, int32_t y);
void common_hal_vectorio_vector_shape_set_dirty(vx_obj_t self);
bool common_hal_vectorio_vector_shape_contains(vectorio_vector_shape_t *self, int16_t x, int16_t y);
int16_t common_hal_vectorio_vector_shape_get_x(vectorio_vector_shape_t *self);
void common_hal_vectorio_vector_shape_set_x(vectorio_vector_shape_t *self, int16_t x);
int16_t common_hal_vectorio_vector_shape_get_y(vectorio_vector_shape_t *self);
void common_hal_vectorio_vector_shape_set_y(vectorio_vector_shape_t *self, int16_t y);
void common_hal_vectorio_vector_shape_set_location(vectorio_vector_shape_t *self, int16_t x, int16_t y);
bool common_hal_vectorio_vector_shape_get_hidden(vectorio_vector_shape_t *self);
void common_hal_vectorio_vector_shape_set_hidden(vectorio_vector_shape_t *self, bool hidden);
vx_obj_t common_hal_vectorio_vector_shape_get_pixel_shader(vectorio_vector_shape_t *self);
void common_hal_vectorio_vector_shape_set_pixel_shader(vectorio_vector_shape_t *self, vx_obj_t shader);

// A Palette or ColorConverter, else TypeError naming pixel_shader.
vx_obj_t vectorio_validate_pixel_shader(vx_obj_t shader);
// A coordinate in -32768 .. 32767, named.
int16_t vectorio_validate_coordinate(vx_obj_t v, qstr name);
// Makes the layer of a new shape and makes it the shape's listener.
vx_obj_t vectorio_vector_shape_make_new(vectorio_ishape_t ishape, vx_obj_t pixel_shader, vx_obj_t x, vx_obj_t y);

extern const vx_obj_property_t vectorio_vector_shape_x_obj;
extern const vx_obj_property_t vectorio_vector_shape_y_obj;
extern const vx_obj_property_t vectorio_vector_shape_location_obj;
extern const vx_obj_property_t vectorio_vector_shape_hidden_obj;
extern const vx_obj_property_t vectorio_vector_shape_pixel_shader_obj;
extern const vx_obj_fun_builtin_fixed_t vectorio_vector_shape_contains_obj;

#define VECTORIO_VECTOR_SHAPE_PROPERTIES                                                            \
    {VX_ROM_QSTR(VX_QSTR_x), VX_ROM_PTR(&vectorio_vector_shape_x_obj)},                             \
    {VX_ROM_QSTR(VX_QSTR_y), VX_ROM_PTR(&vectorio_vector_shape_y_obj)},                             \
    {VX_ROM_QSTR(VX_QSTR_location), VX_ROM_PTR(&vectorio_vector_shape_location_obj)},               \
    {VX_ROM_QSTR(VX_QSTR_hidden), VX_ROM_PTR(&vectorio_vector_shape_hidden_obj)},                   \
    {VX_ROM_QSTR(VX_QSTR_pixel_shader), VX_ROM_PTR(&vectorio_vector_shape_pixel_shader_obj)},       \
    {VX_ROM_QSTR(VX_QSTR_contains), VX_ROM_PTR(&vectorio_vector_shape_contains_obj)}
