// Fonts built into the firmware: one bitmap with every glyph side by side,
// glyph i being tile i of a tile grid whose tile size is the glyph size.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/Bitmap.h"

struct fontio_builtinfont_t {
    vx_obj_base_t base;
    displayio_bitmap_t *bitmap;  // read-only, one bit per pixel
    uint8_t width;               // glyph size
    uint8_t height;
    const uint8_t *unicode_characters;  // UTF-8: the glyphs after the 95 printable ASCII ones
    uint16_t unicode_characters_len;
};

// The terminal's font: 6 x 12 glyphs of codes 32 to 126 (terminalio.FONT).
extern fontio_builtinfont_t supervisor_terminal_font;

// The glyph of a codepoint: codes 32 to 126 are glyphs 0 to 94, the extra
// characters follow in their order; 255 when the font has none.
uint8_t fontio_builtinfont_get_glyph_index(const fontio_builtinfont_t *self, uint32_t codepoint);
