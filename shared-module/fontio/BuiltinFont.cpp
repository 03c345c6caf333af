// The built-in font: glyph lookup and the terminal's font record.
#include "shared-bindings/fontio/BuiltinFont.h"

#include "shared-bindings/displayio/Bitmap.h"
#include "shared-module/fontio/builtin_font_data.h"

// Read-only: nothing may write the pixels, and deinit leaves them in place.
static displayio_bitmap_t builtin_font_bitmap = {
    {&displayio_bitmap_type},
    FONTIO_BUILTIN_GLYPH_WIDTH * FONTIO_BUILTIN_GLYPHS,
    FONTIO_BUILTIN_GLYPH_HEIGHT,
    const_cast<uint32_t *>(reinterpret_cast<const uint32_t *>(fontio_builtin_font_bits)),
    (FONTIO_BUILTIN_GLYPH_WIDTH * FONTIO_BUILTIN_GLYPHS + 31) / 32,
    1,
    3,
    7,
    {0, 0, 0, 0, nullptr},
    1,
    true,
    false,
};

fontio_builtinfont_t supervisor_terminal_font = {
    {&fontio_builtinfont_type},
    &builtin_font_bitmap,
    FONTIO_BUILTIN_GLYPH_WIDTH,
    FONTIO_BUILTIN_GLYPH_HEIGHT,
    nullptr,
    0,
};

// Decodes the UTF-8 character at *p (advancing it); malformed bytes decode
// as themselves.
static uint32_t next_utf8(const uint8_t **p, const uint8_t *end) {
    uint32_t c = *(*p)++;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more > 0) {
        c &= 0x3Fu >> more;
    }
    while (more-- > 0 && *p < end && (**p & 0xC0) == 0x80) {
        c = (c << 6) | (*(*p)++ & 0x3F);
    }
    return c;
}

uint8_t fontio_builtinfont_get_glyph_index(const fontio_builtinfont_t *self, uint32_t codepoint) {
    if (codepoint >= 32 && codepoint <= 126) {
        return (uint8_t)(codepoint - 32);
    }
    const uint8_t *p = self->unicode_characters;
    const uint8_t *end = p + self->unicode_characters_len;
    for (uint32_t k = 1; p != nullptr && p < end && 94 + k < 255; k++) {
        if (next_utf8(&p, end) == codepoint) {
            return (uint8_t)(94 + k);
        }
    }
    return 255;
}
