// The zlib module: decompression of DEFLATE data, raw or in zlib or gzip
// framing.
#pragma once

#include <cstddef>

#include "py/obj.h"

extern const vx_obj_module_t zlib_module;

// The whole of one compressed stream: wbits < 0 raw DEFLATE, 0..15 zlib,
// 16 and more gzip. Returns a bytearray. A damaged stream, or one that ends
// before its last block (and its checksum), raises ValueError with the
// decoder's status number.
vx_obj_t common_hal_zlib_decompress(const void *data, size_t len, vx_int_t wbits);
