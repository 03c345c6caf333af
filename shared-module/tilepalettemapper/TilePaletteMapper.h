// A pixel shader that remaps colour values separately for every tile of
// the one tile grid it is bound to, then shades them with its own shader.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/colorspace.h"

struct displayio_tilegrid_t;

struct tilepalettemapper_tilepalettemapper_t {
    vx_obj_base_t base;
    vx_obj_t pixel_shader;  // Palette or ColorConverter
    vx_obj_t tilegrid;      // None until bound
    uint16_t width_in_tiles;
    uint16_t height_in_tiles;
    uint16_t input_color_count;
    uint32_t *tile_mappings;  // per tile, input_color_count output values
};

// Binds to a tile grid (once): its size in tiles, identity mappings under a
// palette, zeros under a colour converter.
void tilepalettemapper_tilepalettemapper_bind(tilepalettemapper_tilepalettemapper_t *self,
                                              displayio_tilegrid_t *tilegrid, vx_obj_t tilegrid_obj);
// Shades a value of the tile at grid cell (tile_x, tile_y): values the
// tile maps (below input_color_count, in a tile inside the grid) are
// replaced by its mapping; others are shaded as they are.
void tilepalettemapper_tilepalettemapper_get_color(tilepalettemapper_tilepalettemapper_t *self,
                                                   const _displayio_colorspace_t *colorspace,
                                                   const displayio_input_pixel_t *input,
                                                   displayio_output_pixel_t *output, uint16_t tile_x,
                                                   uint16_t tile_y);
bool tilepalettemapper_tilepalettemapper_needs_refresh(tilepalettemapper_tilepalettemapper_t *self);
void tilepalettemapper_tilepalettemapper_finish_refresh(tilepalettemapper_tilepalettemapper_t *self);
