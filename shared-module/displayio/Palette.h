// Palettes: colour entries with a cache of their encoding for the output
// colour space last used, and transparency.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/colorspace.h"

struct _displayio_color_t {
    uint32_t rgb888;
    const _displayio_colorspace_t *cached_colorspace;  // null: no cache
    uint32_t cached_color;
    uint8_t cached_colorspace_grayscale_bit;
    bool cached_colorspace_grayscale;
    bool transparent;
};

struct displayio_palette_t {
    vx_obj_base_t base;
    _displayio_color_t *colors;
    uint32_t color_count;
    bool needs_refresh;
    bool dither;
};

// The shader: input->pixel is an entry index. An index past the end, or a
// transparent entry, leaves the output pixel transparent.
void displayio_palette_get_color(displayio_palette_t *self, const _displayio_colorspace_t *colorspace,
                                 const displayio_input_pixel_t *input, displayio_output_pixel_t *output);
bool displayio_palette_needs_refresh(displayio_palette_t *self);
void displayio_palette_finish_refresh(displayio_palette_t *self);

// True when the entry's cached encoding is valid for the colour space as it
// is now (its grayscale settings change between e-paper planes).
VX_ALWAYS_INLINE bool displayio_palette_cache_valid(const _displayio_color_t *c, const _displayio_colorspace_t *cs) {
    return c->cached_colorspace == cs && c->cached_colorspace_grayscale == cs->grayscale &&
           c->cached_colorspace_grayscale_bit == cs->grayscale_bit;
}
