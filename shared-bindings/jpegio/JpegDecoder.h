// jpegio.JpegDecoder: the type and its operations.
#pragma once

#include "shared-module/jpegio/JpegDecoder.h"

extern const vx_obj_type_t jpegio_jpegdecoder_type;

// Opens a source (a stream, or a buffer) and reads the headers: (width,
// height) of the picture. A failure clears the source and raises.
vx_obj_t common_hal_jpegio_jpegdecoder_open(jpegio_jpegdecoder_obj_t *self, vx_obj_t source, bool is_stream,
                                            bool own_file);
// Decodes into the bitmap (the region and skips already in self); the
// source is closed afterwards whatever happened.
void common_hal_jpegio_jpegdecoder_decode(jpegio_jpegdecoder_obj_t *self, int scale);
void common_hal_jpegio_jpegdecoder_close(jpegio_jpegdecoder_obj_t *self);
