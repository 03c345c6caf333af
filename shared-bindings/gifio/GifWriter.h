// gifio.GifWriter: the type and its operations.
#pragma once

#include "shared-module/gifio/GifWriter.h"

extern const vx_obj_type_t gifio_gifwriter_type;

void common_hal_gifio_gifwriter_construct(gifio_gifwriter_t *self, vx_obj_t file, bool own_file, int width,
                                          int height, displayio_colorspace_t colorspace, bool loop, bool dither);
// data holds width x height pixels (16-bit for the RGB spaces, 8-bit for L8).
void common_hal_gifio_gifwriter_add_frame(gifio_gifwriter_t *self, const void *data, size_t len, float delay);
void common_hal_gifio_gifwriter_deinit(gifio_gifwriter_t *self);
bool common_hal_gifio_gifwriter_deinited(gifio_gifwriter_t *self);
