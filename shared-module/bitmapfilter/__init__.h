// Image filters over 16-bit bitmaps of RGB565 colours stored byte-swapped
// (the high colour byte first in memory, as panels take them): convolution
// with thresholding, channel mixing, solarisation, per-channel look-up,
// false colour and two-image blending through a 64 x 64 table. Arguments
// arrive validated; a mask bitmap's non-zero pixels are left as they are.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/Bitmap.h"

// Fixed-point channel weights: rows red, green, blue; in each the weights
// of R, G and B, then the offset (see bitmapfilter_mix).
struct bitmapfilter_mix_weights_t {
    float w[12];
};

void common_hal_bitmapfilter_morph(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask, const int32_t *weights,
                                   int32_t n, float mul, float add, bool threshold, int32_t offset, bool invert);
void common_hal_bitmapfilter_mix(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask,
                                 const bitmapfilter_mix_weights_t *weights);
void common_hal_bitmapfilter_solarize(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask, float threshold);
// Tables of 32 (red, blue) and 64 (green) entries, already limited.
void common_hal_bitmapfilter_lookup(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask, const uint8_t *red,
                                    const uint8_t *green, const uint8_t *blue);
// table: 256 RGB565 colours indexed by luma.
void common_hal_bitmapfilter_false_color(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask,
                                         const uint16_t *table);
void common_hal_bitmapfilter_blend(displayio_bitmap_t *dest, displayio_bitmap_t *src1, displayio_bitmap_t *src2,
                                   displayio_bitmap_t *mask, const uint8_t *table);
