// Tile grids: a grid of tiles cut from one source bitmap, drawn through a
// pixel shader, with flips, transposition and a scroll origin.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/colorspace.h"
#include "shared-module/displayio/transform.h"

struct displayio_tilegrid_t {
    vx_obj_base_t base;
    vx_obj_t bitmap;
    vx_obj_t pixel_shader;
    int16_t x;
    int16_t y;
    uint16_t pixel_width;
    uint16_t pixel_height;
    uint16_t bitmap_width_in_tiles;
    uint16_t tiles_in_bitmap;
    uint16_t width_in_tiles;
    uint16_t height_in_tiles;
    uint16_t tile_width;
    uint16_t tile_height;
    uint16_t top_left_x;
    uint16_t top_left_y;
    // Tile numbers, row-major: 8-bit entries when tiles_in_bitmap < 256,
    // else 16-bit. With inline_tiles they are stored in the pointer word.
    union {
        uint8_t *tiles;
        uint8_t tiles_word[sizeof(uint8_t *)];
    };
    const displayio_buffer_transform_t *absolute_transform;  // null when in no group
    displayio_area_t dirty_area;     // partial change: source pixels, then display coordinates
    displayio_area_t previous_area;  // screen area at the last refresh; empty before the first
    displayio_area_t current_area;   // screen area now
    // The screen area now before it is limited to the 16-bit rectangle
    // range: compositing maps pixels from its edges.
    int32_t span_x1, span_y1, span_x2, span_y2;
    bool partial_change : 1;
    bool full_change : 1;
    bool moved : 1;
    bool inline_tiles : 1;
    bool in_group : 1;
    bool flip_x : 1;
    bool flip_y : 1;
    bool transpose_xy : 1;
    bool hidden : 1;
    bool hidden_by_parent : 1;
    bool rendered_hidden : 1;
};

void displayio_tilegrid_set_hidden_by_parent(displayio_tilegrid_t *self, bool hidden);
void displayio_tilegrid_update_transform(displayio_tilegrid_t *self, const displayio_buffer_transform_t *transform);
bool displayio_tilegrid_fill_area(displayio_tilegrid_t *self, const _displayio_colorspace_t *colorspace,
                                  const displayio_area_t *area, uint32_t *mask, uint32_t *buffer);
displayio_area_t *displayio_tilegrid_get_refresh_areas(displayio_tilegrid_t *self, displayio_area_t *tail);
void displayio_tilegrid_finish_refresh(displayio_tilegrid_t *self);
// The area last drawn, if any (what must be redrawn when the grid goes).
bool displayio_tilegrid_get_previous_area(displayio_tilegrid_t *self, displayio_area_t *area);
void displayio_tilegrid_mark_tile_dirty(displayio_tilegrid_t *self, uint16_t x, uint16_t y);
