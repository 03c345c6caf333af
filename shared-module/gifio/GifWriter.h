// Animated GIF files written from bitmaps: a fixed 128-colour palette (a
// 2-3-2 colour cube, or 128 greys) and image data of literal codes only, so
// that no compression work is needed and every frame costs its size.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/colorspace.h"

struct gifio_gifwriter_t {
    vx_obj_base_t base;
    vx_obj_t file;      // the stream written; null once closed
    bool own_file;      // the writer opened it and closes it
    bool dither;
    displayio_colorspace_t colorspace;
    uint16_t width;
    uint16_t height;
    uint8_t *frame;     // staging buffer of one frame
    size_t frame_size;
};
