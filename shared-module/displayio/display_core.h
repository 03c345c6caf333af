// What every display kind shares: size and rotation (the root transform),
// the output colour space, the root group and the refresh bookkeeping.
// Rectangles here are in panel (unrotated) coordinates.
#pragma once

#include "shared-module/displayio/Group.h"

struct displayio_display_core_t {
    displayio_group_t *current_group;  // root group shown, or null
    uint64_t last_refresh;             // supervisor ms at the start and at the end of the last refresh
    displayio_buffer_transform_t transform;
    displayio_area_t area;             // the panel's own extent
    uint16_t width;                    // as the program sees it, in the current rotation
    uint16_t height;
    uint16_t rotation;
    _displayio_colorspace_t colorspace;
    bool full_refresh;
    bool refresh_in_progress;
};

void displayio_display_core_construct(displayio_display_core_t *core, uint16_t width, uint16_t height,
                                      uint16_t rotation, uint16_t color_depth, bool grayscale,
                                      bool pixels_in_byte_share_row, uint8_t bytes_per_cell,
                                      bool reverse_pixels_in_byte, bool reverse_bytes_in_word);
void displayio_display_core_set_rotation(displayio_display_core_t *core, int rotation);
bool displayio_display_core_set_root_group(displayio_display_core_t *core, displayio_group_t *root_group);
bool displayio_display_core_start_refresh(displayio_display_core_t *core);
void displayio_display_core_finish_refresh(displayio_display_core_t *core);
// The rectangles to redraw: the whole panel for a full refresh, else the root
// group's (null: none, or no root group).
const displayio_area_t *displayio_display_core_get_refresh_areas(displayio_display_core_t *core);
bool displayio_display_core_clip_area(displayio_display_core_t *core, const displayio_area_t *area,
                                      displayio_area_t *clipped);
bool displayio_display_core_fill_area(displayio_display_core_t *core, const displayio_area_t *area, uint32_t *mask,
                                      uint32_t *buffer);
// Explicit refresh with a frame rate: true when the caller's frame is due
// (after waiting for its turn), false when it has fallen behind and should
// skip this frame; raises "Below minimum frame rate" when the real rate is
// below the minimum. No pacing applies with auto-refresh on, on the first
// manual refresh, or without a target (NO_FPS_LIMIT).
#define NO_FPS_LIMIT 0xffffffffu
bool displayio_display_core_pace(displayio_display_core_t *core, bool auto_refresh, bool first_manual_refresh,
                                 uint64_t *last_refresh_call, uint32_t target_ms_per_frame,
                                 uint32_t maximum_ms_per_real_frame);
void displayio_display_core_release(displayio_display_core_t *core);
void displayio_display_core_collect_ptrs(displayio_display_core_t *core);
