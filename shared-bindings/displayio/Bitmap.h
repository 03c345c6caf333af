// displayio.Bitmap: the type and the operations other modules call.
#pragma once

#include "shared-module/displayio/Bitmap.h"

// Declares the bitmap type and the C functions that build, read, change and release a bitmap. The
// script binding tests for deinitialisation and checks coordinates and values before it calls
// them, so C code that calls them directly bypasses those checks.
extern const vx_obj_type_t displayio_bitmap_type;

// The last argument is a storage width, not a number of values: the script binding turns a
// value_count of 5 into 4 bits first.
void common_hal_displayio_bitmap_construct(displayio_bitmap_t *self, uint32_t width, uint32_t height,
                                           uint32_t bits_per_value);
void common_hal_displayio_bitmap_construct_from_buffer(displayio_bitmap_t *self, uint32_t width, uint32_t height,
                                                       uint32_t bits_per_value, uint32_t *data, bool read_only);
void common_hal_displayio_bitmap_deinit(displayio_bitmap_t *self);
bool common_hal_displayio_bitmap_deinited(displayio_bitmap_t *self);
uint16_t common_hal_displayio_bitmap_get_width(displayio_bitmap_t *self);
uint16_t common_hal_displayio_bitmap_get_height(displayio_bitmap_t *self);
uint32_t common_hal_displayio_bitmap_get_bits_per_value(displayio_bitmap_t *self);
uint32_t common_hal_displayio_bitmap_get_pixel(displayio_bitmap_t *self, int16_t x, int16_t y);
void common_hal_displayio_bitmap_set_pixel(displayio_bitmap_t *self, int16_t x, int16_t y, uint32_t value);
void common_hal_displayio_bitmap_fill(displayio_bitmap_t *self, uint32_t value);
int common_hal_displayio_bitmap_get_buffer(displayio_bitmap_t *self, vx_buffer_info_t *bufinfo, vx_uint_t flags);
