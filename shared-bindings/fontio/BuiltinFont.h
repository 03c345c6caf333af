// fontio.BuiltinFont: the type and its operations.
#pragma once

#include "shared-module/fontio/BuiltinFont.h"

extern const vx_obj_type_t fontio_builtinfont_type;
// fontio.Glyph, the named tuple get_glyph returns.
extern const vx_obj_type_t fontio_glyph_type;

vx_obj_t common_hal_fontio_builtinfont_get_bitmap(const fontio_builtinfont_t *self);
// (width, height) of a glyph.
vx_obj_t common_hal_fontio_builtinfont_get_bounding_box(const fontio_builtinfont_t *self);
// A fontio.Glyph, or None when the font has no glyph for the codepoint.
vx_obj_t common_hal_fontio_builtinfont_get_glyph(const fontio_builtinfont_t *self, uint32_t codepoint);
