// Whole-bitmap drawing, copying and conversion: lines, circles, polygons,
// rectangles, flood fill, colour replacement, blits, array blits, raw rows
// from a stream, rotate-and-zoom, alpha blending and dithering to black and
// white. Arguments arrive validated; every operation marks what it touched.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/colorspace.h"

enum bitmaptools_blendmode_t : uint8_t {
    BITMAPTOOLS_BLENDMODE_NORMAL = 0,
    BITMAPTOOLS_BLENDMODE_SCREEN = 1,
};

enum bitmaptools_dither_algorithm_t : uint8_t {
    BITMAPTOOLS_DITHER_ATKINSON = 0,
    BITMAPTOOLS_DITHER_FLOYDSTENBERG = 1,
};

struct bitmaptools_dither_term_t {
    int8_t dx;
    int8_t dy;
    uint8_t weight;  // in 1/256
};

struct bitmaptools_dither_algorithm_info_t {
    uint8_t count;
    uint8_t mx;  // largest horizontal reach
    uint8_t dl;  // weight carried to the next pixel of the row, in 1/256
    bitmaptools_dither_term_t terms[4];
};

extern const bitmaptools_dither_algorithm_info_t bitmaptools_dither_algorithms[2];

// An optional pixel value.
struct bitmaptools_skip_t {
    bool none;
    uint32_t value;
};

void common_hal_bitmaptools_fill_region(displayio_bitmap_t *dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                        uint32_t value);
void common_hal_bitmaptools_draw_line(displayio_bitmap_t *dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                      uint32_t value);
void common_hal_bitmaptools_draw_circle(displayio_bitmap_t *dest, int32_t x, int32_t y, int32_t radius,
                                        uint32_t value);
// xs and ys hold `points` signed elements of elem_size bytes each.
void common_hal_bitmaptools_draw_polygon(displayio_bitmap_t *dest, const void *xs, const void *ys, size_t points,
                                         size_t elem_size, uint32_t value, bool close);
// 4-connected flood fill from (x, y), of the pixels of value `replaced`
// (that of (x, y) when replaced_none).
void common_hal_bitmaptools_boundary_fill(displayio_bitmap_t *dest, int32_t x, int32_t y, uint32_t fill,
                                          bool replaced_none, uint32_t replaced);
void common_hal_bitmaptools_replace_color(displayio_bitmap_t *dest, uint32_t old_color, uint32_t new_color);
// Copies source (x1, y1)-(x2, y2) to (x, y); the corners are in order and
// inside the source.
void common_hal_bitmaptools_blit(displayio_bitmap_t *dest, displayio_bitmap_t *source, int32_t x, int32_t y,
                                 int32_t x1, int32_t y1, int32_t x2, int32_t y2, bitmaptools_skip_t skip_source,
                                 bitmaptools_skip_t skip_dest);
// Fills (x1, y1)-(x2, y2) from `data`, (x2 - x1) * (y2 - y1) elements of
// elem_size bytes; skip_index is compared with each element as read.
void common_hal_bitmaptools_arrayblit(displayio_bitmap_t *dest, const void *data, size_t elem_size, int32_t x1,
                                      int32_t y1, int32_t x2, int32_t y2, bool skip_none, int64_t skip_index);
void common_hal_bitmaptools_readinto(displayio_bitmap_t *dest, vx_obj_t file, int bits_per_pixel, int element_size,
                                     bool reverse_pixels_in_element, bool swap_bytes_in_element, bool reverse_rows);
void common_hal_bitmaptools_rotozoom(displayio_bitmap_t *dest, int32_t ox, int32_t oy, int32_t dest_clip0_x,
                                     int32_t dest_clip0_y, int32_t dest_clip1_x, int32_t dest_clip1_y,
                                     displayio_bitmap_t *source, int32_t px, int32_t py, int32_t source_clip0_x,
                                     int32_t source_clip0_y, int32_t source_clip1_x, int32_t source_clip1_y,
                                     float angle, float scale, bitmaptools_skip_t skip_index);
void common_hal_bitmaptools_alphablend(displayio_bitmap_t *dest, displayio_bitmap_t *source1,
                                       displayio_bitmap_t *source2, displayio_colorspace_t colorspace, float factor1,
                                       float factor2, bitmaptools_blendmode_t blendmode, bitmaptools_skip_t skip1,
                                       bitmaptools_skip_t skip2, displayio_bitmap_t *mask);
void common_hal_bitmaptools_dither(displayio_bitmap_t *dest, displayio_bitmap_t *source,
                                   displayio_colorspace_t colorspace, bitmaptools_dither_algorithm_t algorithm);
