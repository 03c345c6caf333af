// Baseline JPEG pictures decoded into regions of bitmaps, from a file, a
// stream or a buffer in memory, optionally scaled down by 2, 4 or 8.
#pragma once

#include "py/obj.h"
#include "shared-module/bitmaptools/__init__.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/jpegio/jpeg_decoder.h"

struct jpegio_jpegdecoder_obj_t {
    vx_obj_base_t base;
    jpegio_decoder_t *decoder;  // between open and decode; outside the collected heap
    vx_obj_t data_obj;          // the source, or null
    vx_buffer_info_t bufinfo;   // a buffer source's memory
    size_t position;            // read so far from a buffer
    bool is_stream;
    bool own_file;              // opened from a path: closed after decoding
    int stream_error;           // errno of a failed stream read
    // One decode.
    displayio_bitmap_t *dest;
    int32_t x, y;
    int32_t x1, y1, x2, y2;
    bitmaptools_skip_t skip_source;
    bitmaptools_skip_t skip_dest;
};
