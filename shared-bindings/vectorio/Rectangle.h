// vectorio.Rectangle: the type and its geometry's operations.
#pragma once

#include "shared-module/vectorio/Rectangle.h"

extern const vx_obj_type_t vectorio_rectangle_type;

void common_hal_vectorio_rectangle_construct(vectorio_rectangle_t *self, uint16_t width, uint16_t height,
                                             uint16_t color_index);
void common_hal_vectorio_rectangle_set_on_dirty(vectorio_rectangle_t *self, vectorio_event_t on_dirty);
void common_hal_vectorio_rectangle_get_area(vx_obj_t shape, vectorio_box_t *out);
uint32_t common_hal_vectorio_rectangle_get_pixel(vx_obj_t shape, int32_t x, int32_t y);
int32_t common_hal_vectorio_rectangle_get_spans(vx_obj_t shape, int32_t y, int32_t x1, int32_t x2, int32_t *out,
                                                int32_t max);
uint16_t common_hal_vectorio_rectangle_get_width(vectorio_rectangle_t *self);
void common_hal_vectorio_rectangle_set_width(vectorio_rectangle_t *self, uint16_t width);
uint16_t common_hal_vectorio_rectangle_get_height(vectorio_rectangle_t *self);
void common_hal_vectorio_rectangle_set_height(vectorio_rectangle_t *self, uint16_t height);
uint16_t common_hal_vectorio_rectangle_get_color_index(vectorio_rectangle_t *self);
void common_hal_vectorio_rectangle_set_color_index(vectorio_rectangle_t *self, uint16_t color_index);
