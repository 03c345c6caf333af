// Per-tile colour mapping in front of a palette or colour converter.
#include "shared-bindings/tilepalettemapper/TilePaletteMapper.h"

#include <cstring>

#include "py/runtime.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-bindings/displayio/TileGrid.h"

// Recolours pixels tile by tile before a palette or colour converter turns them into output
// colours. Construction leaves the mapper without a table; binding it to a tile grid allocates one
// with input_color_count entries for each tile, and can succeed only once. From then on, setting a
// mapping rewrites one tile's entries and marks that tile dirty, while the colour lookup swaps
// each pixel value for its entry and hands the result to the shader.
void common_hal_tilepalettemapper_tilepalettemapper_construct(tilepalettemapper_tilepalettemapper_t *self,
                                                              vx_obj_t pixel_shader, uint16_t input_color_count) {
    self->pixel_shader = pixel_shader;
    self->tilegrid = vx_const_none;
    self->width_in_tiles = 0;
    self->height_in_tiles = 0;
    self->input_color_count = input_color_count;
    self->tile_mappings = nullptr;
}

void tilepalettemapper_tilepalettemapper_bind(tilepalettemapper_tilepalettemapper_t *self,
                                              displayio_tilegrid_t *tilegrid, vx_obj_t tilegrid_obj) {
    // Checked before anything is allocated, so a refused second bind leaves the existing table and
    // size as they were.
    if (self->tilegrid != vx_const_none) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("TilePaletteMapper may only be bound to a TileGrid once"));
    }
    size_t tiles = (size_t)tilegrid->width_in_tiles * tilegrid->height_in_tiles;
    size_t n = tiles * self->input_color_count;
    // The extra 4 bytes keep the request above zero even when input_color_count is 0. A 10 by 4
    // grid with 16 input colours has 640 entries and asks for 2564 bytes.
    uint32_t *m = static_cast<uint32_t *>(m_malloc_without_collect(n * sizeof(uint32_t) + 4));
    bool palette = vx_obj_is_type(self->pixel_shader, &displayio_palette_type);
    for (size_t t = 0; t < tiles; t++) {
        for (uint32_t i = 0; i < self->input_color_count; i++) {
            // A palette starts with the identity mapping, so its colours look unchanged until a
            // mapping is set. With other shaders, each entry starts at 0.
            m[t * self->input_color_count + i] = palette ? i : 0;
        }
    }
    self->tile_mappings = m;
    self->width_in_tiles = tilegrid->width_in_tiles;
    self->height_in_tiles = tilegrid->height_in_tiles;
    self->tilegrid = tilegrid_obj;
}

uint16_t common_hal_tilepalettemapper_tilepalettemapper_get_width(tilepalettemapper_tilepalettemapper_t *self) {
    return self->width_in_tiles;
}

uint16_t common_hal_tilepalettemapper_tilepalettemapper_get_height(tilepalettemapper_tilepalettemapper_t *self) {
    return self->height_in_tiles;
}

vx_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_pixel_shader(
    tilepalettemapper_tilepalettemapper_t *self) {
    return self->pixel_shader;
}

vx_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_tilegrid(tilepalettemapper_tilepalettemapper_t *self) {
    return self->tilegrid;
}

uint32_t *common_hal_tilepalettemapper_tilepalettemapper_get_mapping(tilepalettemapper_tilepalettemapper_t *self,
                                                                     uint16_t x, uint16_t y) {
    // Tiles are stored row by row, each as a run of input_color_count entries. With 10 tiles per
    // row and 16 colours, tile (3, 2) starts at entry (2 * 10 + 3) * 16 = 368. There is no range
    // check here, so the mapper must be bound and x and y must lie inside the grid.
    return self->tile_mappings + ((size_t)y * self->width_in_tiles + x) * self->input_color_count;
}

void common_hal_tilepalettemapper_tilepalettemapper_set_mapping(tilepalettemapper_tilepalettemapper_t *self,
                                                                uint16_t x, uint16_t y, const uint32_t *values,
                                                                size_t len) {
    // len must be at most input_color_count, as a longer copy would run into the next tile's
    // entries. A shorter one leaves the tile's remaining entries as they were.
    memcpy(common_hal_tilepalettemapper_tilepalettemapper_get_mapping(self, x, y), values, len * sizeof(uint32_t));
    displayio_tilegrid_t *grid = displayio_tilegrid_maybe(self->tilegrid);
    if (grid != nullptr) {
        // The tile's bitmap indices have not changed, so the grid has to be told that its colours
        // have.
        displayio_tilegrid_mark_tile_dirty(grid, x, y);
    }
}

void tilepalettemapper_tilepalettemapper_get_color(tilepalettemapper_tilepalettemapper_t *self,
                                                   const _displayio_colorspace_t *colorspace,
                                                   const displayio_input_pixel_t *input,
                                                   displayio_output_pixel_t *output, uint16_t tile_x,
                                                   uint16_t tile_y) {
    // Works on a copy because input is const; fields other than pixel reach the shader as they
    // came.
    displayio_input_pixel_t in = *input;
    // Before binding, width and height are 0, so this test fails for every tile and the null table
    // is never read. Pixel values outside the table go to the shader unmapped.
    if (tile_x < self->width_in_tiles && tile_y < self->height_in_tiles && in.pixel < self->input_color_count) {
        in.pixel = common_hal_tilepalettemapper_tilepalettemapper_get_mapping(self, tile_x, tile_y)[in.pixel];
    }
    vx_obj_t shader = self->pixel_shader;
    if (vx_obj_is_type(shader, &displayio_palette_type)) {
        displayio_palette_get_color(VX_OBJ_TO_PTR<displayio_palette_t>(shader), colorspace, &in, output);
    } else if (vx_obj_is_type(shader, &displayio_colorconverter_type)) {
        displayio_colorconverter_convert(VX_OBJ_TO_PTR<displayio_colorconverter_t>(shader), colorspace, &in, output);
    }
}

bool tilepalettemapper_tilepalettemapper_needs_refresh(tilepalettemapper_tilepalettemapper_t *self) {
    if (vx_obj_is_type(self->pixel_shader, &displayio_palette_type)) {
        return displayio_palette_needs_refresh(VX_OBJ_TO_PTR<displayio_palette_t>(self->pixel_shader));
    }
    return false;
}

void tilepalettemapper_tilepalettemapper_finish_refresh(tilepalettemapper_tilepalettemapper_t *self) {
    // The mapper keeps no refresh state of its own, so finishing a refresh is passed on to the
    // shader.
    if (vx_obj_is_type(self->pixel_shader, &displayio_palette_type)) {
        displayio_palette_finish_refresh(VX_OBJ_TO_PTR<displayio_palette_t>(self->pixel_shader));
    } else if (vx_obj_is_type(self->pixel_shader, &displayio_colorconverter_type)) {
        displayio_colorconverter_finish_refresh(VX_OBJ_TO_PTR<displayio_colorconverter_t>(self->pixel_shader));
    }
}
