// Bitmaps read from BMP files one pixel at a time, so that images larger
// than memory can be shown: uncompressed or bit-field pixel data of 1, 2, 4,
// 8, 16, 24 or 32 bits, rows bottom-up (or top-down for a negative height).
#pragma once

#include "py/obj.h"

struct displayio_ondiskbitmap_t {
    vx_obj_base_t base;
    uint16_t width;
    uint16_t height;
    uint16_t data_offset;  // file offset of the pixel array
    uint16_t stride;       // bytes per stored row
    uint32_t r_bitmask;    // 16 and 32-bit pixels: where each channel lies
    uint32_t g_bitmask;
    uint32_t b_bitmask;
    vx_obj_t file;
    vx_obj_t pixel_shader;  // Palette up to 8 bits, ColorConverter (RGB888) above
    bool bitfield_compressed;
    bool top_down;
    uint8_t bits_per_pixel;
};
