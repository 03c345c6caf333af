// displayio.Palette: the type and its operations.
#pragma once

#include "shared-module/displayio/Palette.h"

// Declares the palette type and the native operations beneath its Python face. The setters and
// getters take a bare index, and the Python layer checks it against color_count first, so native
// callers have to keep their indexes in that range themselves.
extern const vx_obj_type_t displayio_palette_type;

void common_hal_displayio_palette_construct(displayio_palette_t *self, uint32_t color_count, bool dither);
uint32_t common_hal_displayio_palette_get_len(displayio_palette_t *self);
// The colour is passed as 0xRRGGBB, already reduced from whatever form Python supplied.
void common_hal_displayio_palette_set_color(displayio_palette_t *self, uint32_t index, uint32_t color);
uint32_t common_hal_displayio_palette_get_color(displayio_palette_t *self, uint32_t index);
void common_hal_displayio_palette_make_opaque(displayio_palette_t *self, uint32_t index);
void common_hal_displayio_palette_make_transparent(displayio_palette_t *self, uint32_t index);
bool common_hal_displayio_palette_is_transparent(displayio_palette_t *self, uint32_t index);
void common_hal_displayio_palette_set_dither(displayio_palette_t *self, bool dither);
bool common_hal_displayio_palette_get_dither(displayio_palette_t *self);
