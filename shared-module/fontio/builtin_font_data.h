// The built-in font's pixels, generated from tools/terminal_font.txt: the 95
// glyphs of codes 32 to 126 side by side in a 570 x 12 one-bit bitmap.
#pragma once

#include <cstdint>

#define FONTIO_BUILTIN_GLYPH_WIDTH 6
#define FONTIO_BUILTIN_GLYPH_HEIGHT 12
#define FONTIO_BUILTIN_GLYPHS 95

extern const uint8_t fontio_builtin_font_bits[864];
