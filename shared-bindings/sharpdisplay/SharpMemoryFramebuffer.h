// sharpdisplay.SharpMemoryFramebuffer: the type and its operations.
#pragma once

#include "shared-module/framebufferio/FramebufferDisplay.h"
#include "shared-module/sharpdisplay/SharpMemoryFramebuffer.h"

extern const vx_obj_type_t sharpdisplay_framebuffer_type;
extern const framebuffer_p_t sharpdisplay_framebuffer_proto;

void common_hal_sharpdisplay_framebuffer_construct(sharpdisplay_framebuffer_obj_t *self, busio_spi_obj_t *spi,
                                                   vx_obj_t chip_select, int baudrate, int width, int height,
                                                   bool jdi_display);
void common_hal_sharpdisplay_framebuffer_deinit(sharpdisplay_framebuffer_obj_t *self);
void common_hal_sharpdisplay_framebuffer_get_bufinfo(sharpdisplay_framebuffer_obj_t *self, vx_buffer_info_t *bufinfo);
// Sends the rows marked in the bitmask (bit r % 8 of byte r / 8), or all of
// them after a full change or a transfer that could not be made.
void common_hal_sharpdisplay_framebuffer_swapbuffers(sharpdisplay_framebuffer_obj_t *self, uint8_t *dirty_rows);
