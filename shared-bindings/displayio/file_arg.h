// Files the image readers take: a path (opened for binary reading) or a
// stream already open for binary reading, and reads at an offset of it that
// report failure instead of raising (pixels are read during refreshes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

// The stream to read: `file` itself, or the path opened with mode "rb".
// Anything else raises TypeError "file must be a file opened in byte mode".
vx_obj_t displayio_binary_file_arg(vx_obj_t file);
// Reads n bytes at an offset; the count read (less at the end of the file),
// or -1 with *error set on a stream error.
int32_t displayio_file_read_at(vx_obj_t file, uint32_t offset, void *buf, uint32_t n, int *error);
// The size of the file (-1 on error); the position is left at the start.
int32_t displayio_file_size(vx_obj_t file, int *error);
