// lvfontio.OnDiskFont: the type and its operations.
#pragma once

#include "shared-module/lvfontio/OnDiskFont.h"

extern const vx_obj_type_t lvfontio_ondiskfont_type;

// Opens the font file and reads its tables. From Python (use_gc_allocator)
// failures raise; otherwise the font is left deinitialised. max_glyphs is
// at least 1.
void common_hal_lvfontio_ondiskfont_construct(lvfontio_ondiskfont_t *self, const char *file_path, uint16_t max_glyphs,
                                              bool use_gc_allocator);
void common_hal_lvfontio_ondiskfont_deinit(lvfontio_ondiskfont_t *self);
bool common_hal_lvfontio_ondiskfont_deinited(lvfontio_ondiskfont_t *self);
vx_obj_t common_hal_lvfontio_ondiskfont_get_bitmap(const lvfontio_ondiskfont_t *self);
// The cell width and the font size.
void common_hal_lvfontio_ondiskfont_get_dimensions(const lvfontio_ondiskfont_t *self, uint16_t *width,
                                                   uint16_t *height);
// The slot holding the glyph (reading it in when needed), its reference
// counted once more; -1 when the font has no such glyph or no room.
int16_t common_hal_lvfontio_ondiskfont_cache_glyph(lvfontio_ondiskfont_t *self, uint32_t codepoint,
                                                   bool *is_full_width);
void common_hal_lvfontio_ondiskfont_release_glyph(lvfontio_ondiskfont_t *self, uint32_t slot);
