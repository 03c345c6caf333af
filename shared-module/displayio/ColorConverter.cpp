// The colour-converter shader.
#include "shared-bindings/displayio/ColorConverter.h"

#include <cstring>

#include "py/runtime.h"

// Turns single colours from a chosen input format into panel pixels. Each conversion first tests
// for the transparent colour, then tries the one-entry cache, and only then goes through RGB888 to
// the target colour space. The constructor leaves the cache marked empty and prepares a 16-bit
// output space, which the program-facing convert call uses; other callers pass their own colour
// space to the same routine.
void common_hal_displayio_colorconverter_construct(displayio_colorconverter_t *self, bool dither,
                                                   displayio_colorspace_t input_colorspace) {
    self->dither = dither;
    self->input_colorspace = input_colorspace;
    memset(&self->output_colorspace, 0, sizeof self->output_colorspace);
    self->output_colorspace.depth = 16;
    self->transparent_color = DISPLAYIO_NO_TRANSPARENT_COLOR;
    // A null colour space marks the cache as empty. It is compared before the cached grayscale
    // fields, so those need no starting value.
    self->cached_colorspace = nullptr;
    self->cached_input_pixel = 0;
    self->cached_output_color = 0;
}

uint32_t common_hal_displayio_colorconverter_convert(displayio_colorconverter_t *self, uint32_t color) {
    displayio_input_pixel_t input = {color, 0, 0, 0, 0, 0};
    displayio_output_pixel_t output = {0, true};
    displayio_colorconverter_convert(self, &self->output_colorspace, &input, &output);
    return output.pixel;
}

void common_hal_displayio_colorconverter_set_dither(displayio_colorconverter_t *self, bool dither) {
    self->dither = dither;
}

bool common_hal_displayio_colorconverter_get_dither(displayio_colorconverter_t *self) {
    return self->dither;
}

void common_hal_displayio_colorconverter_make_transparent(displayio_colorconverter_t *self, uint32_t color) {
    // There is room for one transparent colour, so a second request is refused, even for the same
    // colour, until make_opaque clears the first.
    if (self->transparent_color != DISPLAYIO_NO_TRANSPARENT_COLOR) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("Only one color can be transparent at a time"));
    }
    self->transparent_color = color;
}

void common_hal_displayio_colorconverter_make_opaque(displayio_colorconverter_t *self, uint32_t color) {
    (void)color;
    self->transparent_color = DISPLAYIO_NO_TRANSPARENT_COLOR;
}

void displayio_colorconverter_convert(displayio_colorconverter_t *self, const _displayio_colorspace_t *colorspace,
                                      const displayio_input_pixel_t *input, displayio_output_pixel_t *output) {
    uint32_t pixel = input->pixel;
    if (pixel == self->transparent_color) {
        output->opaque = false;
        return;
    }
    // Dithering bypasses the cache, since the result may then depend on more of the input than its
    // pixel value. A hit writes only the pixel and leaves output->opaque as the caller set it.
    if (!self->dither && self->cached_colorspace == colorspace && self->cached_input_pixel == pixel &&
        self->cached_grayscale == colorspace->grayscale && self->cached_grayscale_bit == colorspace->grayscale_bit) {
        output->pixel = self->cached_output_color;
        return;
    }
    // The copy keeps the other input fields for the conversion while the pixel is replaced by its
    // RGB888 form.
    displayio_input_pixel_t rgb = *input;
    rgb.pixel = displayio_colorspace_to_rgb888((displayio_colorspace_t)self->input_colorspace, pixel);
    displayio_convert_color(colorspace, self->dither, &rgb, output);
    if (!self->dither && output->opaque) {
        self->cached_colorspace = colorspace;
        self->cached_input_pixel = pixel;
        self->cached_output_color = output->pixel;
        self->cached_grayscale = colorspace->grayscale;
        self->cached_grayscale_bit = colorspace->grayscale_bit;
    }
}

bool displayio_colorconverter_needs_refresh(displayio_colorconverter_t *self) {
    (void)self;
    return false;
}

void displayio_colorconverter_finish_refresh(displayio_colorconverter_t *self) {
    (void)self;
}
