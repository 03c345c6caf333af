// Pixel access for whole-bitmap operations: the bitmap is checked writable
// once, before anything changes, and these then read and write without
// further checks. Coordinates outside the bitmap are ignored on writing.
#pragma once

#include "shared-module/displayio/Bitmap.h"

VX_ALWAYS_INLINE void bitmaptools_store(displayio_bitmap_t *b, uint32_t x, uint32_t y, uint32_t v) {
    uint32_t *row = b->data + (size_t)b->stride * y;
    switch (b->bits_per_value) {
        case 32:
            row[x] = v;
            return;
        case 16:
            reinterpret_cast<uint16_t *>(row)[x] = (uint16_t)v;
            return;
        case 8:
            reinterpret_cast<uint8_t *>(row)[x] = (uint8_t)v;
            return;
        default: {
            uint8_t *p = reinterpret_cast<uint8_t *>(row) + (x >> b->x_shift);
            uint32_t shift = (b->x_mask - (x & b->x_mask)) * b->bits_per_value;
            uint32_t m = b->bitmask << shift;
            *p = (uint8_t)((*p & ~m) | ((v << shift) & m));
            return;
        }
    }
}

VX_ALWAYS_INLINE void bitmaptools_put(displayio_bitmap_t *b, int32_t x, int32_t y, uint32_t v) {
    if ((uint32_t)x < b->width && (uint32_t)y < b->height) {
        bitmaptools_store(b, (uint32_t)x, (uint32_t)y, v);
    }
}

// Marks a rectangle (x2, y2 exclusive, any order) dirty, clipped to the
// bitmap.
void bitmaptools_mark(displayio_bitmap_t *b, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Raises RuntimeError "Read-only" for a bitmap that may not be written.
void bitmaptools_check_writable(displayio_bitmap_t *b);
