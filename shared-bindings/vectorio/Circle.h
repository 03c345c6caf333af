// vectorio.Circle: the type and its geometry's operations.
#pragma once

#include "shared-module/vectorio/Circle.h"

extern const vx_obj_type_t vectorio_circle_type;

void common_hal_vectorio_circle_construct(vectorio_circle_t *self, uint16_t radius, uint16_t color_index);
void common_hal_vectorio_circle_set_on_dirty(vectorio_circle_t *self, vectorio_event_t on_dirty);
void common_hal_vectorio_circle_get_area(vx_obj_t shape, vectorio_box_t *out);
uint32_t common_hal_vectorio_circle_get_pixel(vx_obj_t shape, int32_t x, int32_t y);
int32_t common_hal_vectorio_circle_get_spans(vx_obj_t shape, int32_t y, int32_t x1, int32_t x2, int32_t *out,
                                             int32_t max);
uint16_t common_hal_vectorio_circle_get_radius(vectorio_circle_t *self);
void common_hal_vectorio_circle_set_radius(vectorio_circle_t *self, uint16_t radius);
uint16_t common_hal_vectorio_circle_get_color_index(vectorio_circle_t *self);
void common_hal_vectorio_circle_set_color_index(vectorio_circle_t *self, uint16_t color_index);
