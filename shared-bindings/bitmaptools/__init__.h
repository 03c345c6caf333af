// The bitmaptools module: argument checks shared with other modules, and the
// operations of shared-module/bitmaptools.
#pragma once

#include "py/obj.h"
#include "shared-module/bitmaptools/__init__.h"

struct bitmaptools_rect_t {
    int32_t x1, y1, x2, y2;
};

// Corners (x1, y1, x2, y2) of a region of a width x height bitmap: each in
// 0 .. width (or height), None for x2 and y2 meaning the far edge, put in
// order.
void bitmaptools_validate_coord_range_pair(vx_obj_t x1, vx_obj_t y1, vx_obj_t x2, vx_obj_t y2, int32_t width,
                                           int32_t height, bitmaptools_rect_t *out);
// A Bitmap argument that has not been deinitialised.
displayio_bitmap_t *bitmaptools_bitmap_arg(vx_obj_t obj, qstr name);
// An optional value (None, or an integer of 32 unsigned bits).
bitmaptools_skip_t bitmaptools_skip_arg(vx_obj_t obj);

extern const vx_obj_type_t bitmaptools_dither_algorithm_type;
extern const vx_obj_type_t bitmaptools_blendmode_type;
