// Palette entries and the palette shader.
#include "shared-bindings/displayio/Palette.h"

#include <cstring>

#include "py/misc.h"

// Stores RGB888 colours and turns a pixel index into the output colour of a given colour space,
// keeping the last conversion in each entry. Changing a colour drops its cached conversion, and
// changes to colour or transparency raise needs_refresh until displayio_palette_finish_refresh
// clears it. The accessors by index do no range check, so their callers must pass an index below
// color_count; only the shader lookup tolerates larger ones.
void common_hal_displayio_palette_construct(displayio_palette_t *self, uint32_t color_count, bool dither) {
    self->color_count = color_count;
    // Plain data: the cached colour-space pointers name display records,
    // which live outside the collected heap.
    size_t n = sizeof(_displayio_color_t) * color_count;
    self->colors = static_cast<_displayio_color_t *>(m_malloc_without_collect(n));
    memset(self->colors, 0, n);
    self->dither = dither;
    self->needs_refresh = false;
}

uint32_t common_hal_displayio_palette_get_len(displayio_palette_t *self) {
    return self->color_count;
}

void common_hal_displayio_palette_set_color(displayio_palette_t *self, uint32_t index, uint32_t color) {
    _displayio_color_t *c = &self->colors[index];
    // Setting the same colour keeps the cached conversion and asks for no redraw. New entries are
    // zeroed, so writing black to one also ends here.
    if (c->rgb888 == color) {
        return;
    }
    c->rgb888 = color;
    c->cached_colorspace = nullptr;
    self->needs_refresh = true;
}

uint32_t common_hal_displayio_palette_get_color(displayio_palette_t *self, uint32_t index) {
    return self->colors[index].rgb888;
}

// Transparency leaves the cache alone, since the shader tests it before looking at the cached
// colour.
void common_hal_displayio_palette_make_opaque(displayio_palette_t *self, uint32_t index) {
    self->colors[index].transparent = false;
    self->needs_refresh = true;
}

void common_hal_displayio_palette_make_transparent(displayio_palette_t *self, uint32_t index) {
    self->colors[index].transparent = true;
    self->needs_refresh = true;
}

bool common_hal_displayio_palette_is_transparent(displayio_palette_t *self, uint32_t index) {
    return self->colors[index].transparent;
}

void common_hal_displayio_palette_set_dither(displayio_palette_t *self, bool dither) {
    self->dither = dither;
}

bool common_hal_displayio_palette_get_dither(displayio_palette_t *self) {
    return self->dither;
}

void displayio_palette_get_color(displayio_palette_t *self, const _displayio_colorspace_t *colorspace,
                                 const displayio_input_pixel_t *input, displayio_output_pixel_t *output) {
    uint32_t i = input->pixel;
    // An index past the end draws as transparent, so a bitmap may hold values the palette lacks.
    if (i >= self->color_count || self->colors[i].transparent) {
        output->opaque = false;
        return;
    }
    _displayio_color_t *c = &self->colors[i];
    if (!self->dither && displayio_palette_cache_valid(c, colorspace)) {
        // This path does not write output->opaque; the caller's value stands.
        output->pixel = c->cached_color;
        return;
    }
    // Works on a copy so that the caller's index survives and the other input fields still reach
    // the conversion.
    displayio_input_pixel_t rgb = *input;
    rgb.pixel = c->rgb888;
    displayio_convert_color(colorspace, self->dither, &rgb, output);
    // A colour the space cannot encode stays uncached, so that it reads
    // transparent every time.
    if (!self->dither && output->opaque) {
        // One conversion is kept per entry, so drawing the palette in a second colour space
        // replaces the first. The grayscale settings are saved as well as the pointer, recording
        // what the colour was converted under.
        c->cached_colorspace = colorspace;
        c->cached_colorspace_grayscale = colorspace->grayscale;
        c->cached_colorspace_grayscale_bit = colorspace->grayscale_bit;
        c->cached_color = output->pixel;
    }
}

bool displayio_palette_needs_refresh(displayio_palette_t *self) {
    return self->needs_refresh;
}

void displayio_palette_finish_refresh(displayio_palette_t *self) {
    self->needs_refresh = false;
}
