// The in-memory bitmap: rows of 1- to 32-bit values padded to whole words,
// with the area changed since the last refresh.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/area.h"

struct displayio_bitmap_t {
    vx_obj_base_t base;
    uint16_t width;
    uint16_t height;
    uint32_t *data;       // null once deinitialised
    uint16_t stride;      // row length in 32-bit words
    uint8_t bits_per_value;
    uint8_t x_shift;      // log2 of values per byte below 8 bits, else 0
    uint32_t x_mask;      // (1 << x_shift) - 1
    displayio_area_t dirty_area;
    uint32_t bitmask;     // (1 << bits_per_value) - 1, all ones for 32 bits
    bool read_only;
    bool data_alloc;      // the bitmap allocated `data` and frees it on deinit
};

// Writes without touching the dirty area (the caller marks a covering area
// once); coordinates outside the bitmap are ignored.
void displayio_bitmap_write_pixel(displayio_bitmap_t *self, int16_t x, int16_t y, uint32_t value);
void displayio_bitmap_set_dirty_area(displayio_bitmap_t *self, const displayio_area_t *area);
displayio_area_t *displayio_bitmap_get_refresh_areas(displayio_bitmap_t *self, displayio_area_t *tail);
void displayio_bitmap_finish_refresh(displayio_bitmap_t *self);

// The value at (x, y), which must lie inside the bitmap.
VX_ALWAYS_INLINE uint32_t displayio_bitmap_read(const displayio_bitmap_t *self, uint32_t x, uint32_t y) {
    const uint32_t *row = self->data + (size_t)self->stride * y;
    switch (self->bits_per_value) {
        case 32:
            return row[x];
        case 16:
            return reinterpret_cast<const uint16_t *>(row)[x];
        case 8:
            return reinterpret_cast<const uint8_t *>(row)[x];
        default: {
            uint32_t bpv = self->bits_per_value;
            uint8_t byte = reinterpret_cast<const uint8_t *>(row)[x >> self->x_shift];
            uint32_t shift = (self->x_mask - (x & self->x_mask)) * bpv;
            return (byte >> shift) & self->bitmask;
        }
    }
}
