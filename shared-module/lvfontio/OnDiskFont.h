// Bitmap fonts read from files in the binary font format (sections head,
// cmap, loca and glyf): glyphs are read from the file when first wanted and
// kept in a fixed number of slots of one atlas bitmap, each slot a cell of
// the font's width; a double-width glyph takes two adjacent slots.
#pragma once

#include "lib/fat/fat.h"
#include "py/obj.h"
#include "shared-module/displayio/Bitmap.h"

#define LVFONTIO_FREE_SLOT 0xFFFFFFFFu

struct lvfontio_header_t {
    uint16_t font_size;  // the atlas's rows
    uint16_t ascent;
    uint16_t default_advance_width;
    uint8_t index_to_loc_format;  // 0: 16-bit glyph offsets, 1: 32-bit
    uint8_t bits_per_pixel;
    uint8_t glyph_bbox_xy_bits;
    uint8_t glyph_bbox_wh_bits;
    uint8_t glyph_advance_bits;
    uint8_t glyph_header_bits;
    uint8_t glyph_header_bytes;
};

struct lvfontio_cmap_range_t {
    uint32_t range_start;
    uint32_t range_end;  // exclusive
    uint16_t glyph_offset;
    uint8_t format_type;
    uint16_t entries_count;
    uint32_t data_offset;  // in the file
};

struct lvfontio_ondiskfont_t {
    vx_obj_base_t base;
    displayio_bitmap_t *bitmap;  // the glyph atlas
    uint32_t *codepoints;        // per slot, LVFONTIO_FREE_SLOT when free
    uint16_t *reference_counts;  // per slot
    lvfontio_cmap_range_t *cmap_ranges;
    uint16_t cmap_range_count;
    uint16_t max_glyphs;  // slots
    bool use_gc_allocator;  // memory from the collected heap, else the port heap
    bool file_is_open;
    uint8_t half_width_px;  // the cell width
    lvfontio_header_t header;
    uint32_t loca_table_offset;
    uint32_t loca_count;  // entries in the glyph offset table
    uint32_t glyf_table_offset;
    uint32_t glyf_table_size;
    uint32_t max_cid;  // glyphs in the file
    fat_file_t file;
};

