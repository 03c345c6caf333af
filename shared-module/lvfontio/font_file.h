// The font file itself: opened from a path on a mounted FAT volume and read
// at offsets, without the Python layer (the terminal opens fonts before any
// program runs).
#pragma once

#include <cstdint>

#include "shared-module/lvfontio/OnDiskFont.h"

bool lvfontio_font_file_open(lvfontio_ondiskfont_t *self, const char *path);
// Exactly n bytes at an offset: false when the file is shorter or a read fails.
bool lvfontio_font_file_read_at(lvfontio_ondiskfont_t *self, uint32_t offset, void *buf, uint32_t n);
uint32_t lvfontio_font_file_size(lvfontio_ondiskfont_t *self);
void lvfontio_font_file_close(lvfontio_ondiskfont_t *self);
