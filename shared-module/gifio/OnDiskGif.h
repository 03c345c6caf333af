// Animated GIF files played frame by frame into a canvas bitmap: RGB565
// values stored byte-swapped (as panels take them), or in palette mode the
// colour indices with a 256-entry palette that follows each frame.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/gifio/gif_decoder.h"

struct gifio_ondiskgif_t {
    vx_obj_base_t base;
    gifio_decoder_t *decoder;  // outside the collected heap; closed by deinit or the finaliser
    vx_obj_t file;
    displayio_bitmap_t *bitmap;    // null once deinitialised
    displayio_palette_t *palette;  // palette mode only
    int32_t duration;  // ms, all frames
    int32_t frame_count;
    int32_t min_delay;  // ms
    int32_t max_delay;
    int32_t frame_lines;  // lines drawn of the current frame
    bool use_palette;
    bool read_error;
};
