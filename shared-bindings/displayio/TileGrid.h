// displayio.TileGrid: the type and its operations.
#pragma once

#include "shared-module/displayio/TileGrid.h"

// Declares the tile grid type and the native operations that its Python properties, methods and
// subscripts call. The Python layer checks ranges and types before it calls them, and the narrow
// integer parameters cannot report a value that was already cut off. Native callers therefore have
// to keep to the same limits themselves.
extern const vx_obj_type_t displayio_tilegrid_type;

// The native tile grid of a grid or an instance of a Python subclass of one;
// null for other objects.
displayio_tilegrid_t *displayio_tilegrid_maybe(vx_obj_t obj);

// Expects values that already agree with each other: tile sizes that are not 0 and divide the
// bitmap exactly, a tile count of at most 65535 and a default_tile below it. Binding a per-tile
// mapper is a separate step that follows this call.
void common_hal_displayio_tilegrid_construct(displayio_tilegrid_t *self, vx_obj_t bitmap, uint16_t bitmap_width_in_tiles,
                                             uint16_t tiles_in_bitmap, vx_obj_t pixel_shader, uint16_t width,
                                             uint16_t height, uint16_t tile_width, uint16_t tile_height, int16_t x,
                                             int16_t y, uint16_t default_tile);
bool common_hal_displayio_tilegrid_get_hidden(displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_hidden(displayio_tilegrid_t *self, bool hidden);
int16_t common_hal_displayio_tilegrid_get_x(displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_x(displayio_tilegrid_t *self, int16_t x);
int16_t common_hal_displayio_tilegrid_get_y(displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_y(displayio_tilegrid_t *self, int16_t y);
bool common_hal_displayio_tilegrid_get_flip_x(displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_flip_x(displayio_tilegrid_t *self, bool flip);
bool common_hal_displayio_tilegrid_get_flip_y(displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_flip_y(displayio_tilegrid_t *self, bool flip);
bool common_hal_displayio_tilegrid_get_transpose_xy(displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_transpose_xy(displayio_tilegrid_t *self, bool transpose);
vx_obj_t common_hal_displayio_tilegrid_get_pixel_shader(displayio_tilegrid_t *self);
// The Python setter validates the shader and binds a mapper before it comes here.
void common_hal_displayio_tilegrid_set_pixel_shader(displayio_tilegrid_t *self, vx_obj_t pixel_shader);
vx_obj_t common_hal_displayio_tilegrid_get_bitmap(displayio_tilegrid_t *self);
// The Python setter lets through only a bitmap of the same pixel size, since the tile layout is
// not passed again.
void common_hal_displayio_tilegrid_set_bitmap(displayio_tilegrid_t *self, vx_obj_t bitmap);
uint16_t common_hal_displayio_tilegrid_get_width(displayio_tilegrid_t *self);
uint16_t common_hal_displayio_tilegrid_get_height(displayio_tilegrid_t *self);
uint16_t common_hal_displayio_tilegrid_get_tile_width(displayio_tilegrid_t *self);
uint16_t common_hal_displayio_tilegrid_get_tile_height(displayio_tilegrid_t *self);
bool common_hal_displayio_tilegrid_contains(displayio_tilegrid_t *self, int16_t x, int16_t y);
uint16_t common_hal_displayio_tilegrid_get_tile(displayio_tilegrid_t *self, uint16_t x, uint16_t y);
// Position and tile are unsigned, so a negative number has to be refused before the call.
void common_hal_displayio_tilegrid_set_tile(displayio_tilegrid_t *self, uint16_t x, uint16_t y, uint16_t tile);
// This and set_top_left have no entry in the Python type's table.
void common_hal_displayio_tilegrid_set_all_tiles(displayio_tilegrid_t *self, uint16_t tile);
void common_hal_displayio_tilegrid_set_top_left(displayio_tilegrid_t *self, uint16_t x, uint16_t y);
