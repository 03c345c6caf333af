// displayio.OnDiskBitmap: the type and its operations.
#pragma once

#include "shared-module/displayio/OnDiskBitmap.h"

extern const vx_obj_type_t displayio_ondiskbitmap_type;

// Reads and checks the BMP headers of an open binary file.
void common_hal_displayio_ondiskbitmap_construct(displayio_ondiskbitmap_t *self, vx_obj_t file);
// The pixel's value (a palette index, or 0xRRGGBB); 0 outside the image or
// when it cannot be read.
uint32_t common_hal_displayio_ondiskbitmap_get_pixel(displayio_ondiskbitmap_t *self, int16_t x, int16_t y);
uint16_t common_hal_displayio_ondiskbitmap_get_width(displayio_ondiskbitmap_t *self);
uint16_t common_hal_displayio_ondiskbitmap_get_height(displayio_ondiskbitmap_t *self);
vx_obj_t common_hal_displayio_ondiskbitmap_get_pixel_shader(displayio_ondiskbitmap_t *self);
