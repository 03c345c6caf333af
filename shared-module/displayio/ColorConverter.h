// Colour converters: a shader that reads colours in one of the input formats
// and encodes them for the panel, with one transparent input colour and a
// one-entry cache.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/colorspace.h"

#define DISPLAYIO_NO_TRANSPARENT_COLOR 0x1000000u

struct displayio_colorconverter_t {
    vx_obj_base_t base;
    bool dither;
    uint8_t input_colorspace;
    _displayio_colorspace_t output_colorspace;  // RGB565 in processor order, for convert()
    uint32_t transparent_color;
    const _displayio_colorspace_t *cached_colorspace;
    uint32_t cached_input_pixel;
    uint32_t cached_output_color;
    // The colour space's grayscale settings when the cache was filled: the
    // e-paper planes reuse one colour space with different settings.
    uint8_t cached_grayscale_bit;
    bool cached_grayscale;
};

void displayio_colorconverter_convert(displayio_colorconverter_t *self, const _displayio_colorspace_t *colorspace,
                                      const displayio_input_pixel_t *input, displayio_output_pixel_t *output);
bool displayio_colorconverter_needs_refresh(displayio_colorconverter_t *self);
void displayio_colorconverter_finish_refresh(displayio_colorconverter_t *self);
