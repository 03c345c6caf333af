// The display core: rotation, the root group, clipping and the refresh
// bookkeeping every display kind shares.
#include "shared-module/displayio/display_core.h"

#include <cstring>

#include "py/gc.h"
#include "py/runtime.h"
#include "py/vxhal.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/tick.h"

// Zeroing the colour space first leaves any field not assigned below at zero or false. The
// transform and area are filled in by the closing call to displayio_display_core_set_rotation, so
// width and height must be stored before it.
void displayio_display_core_construct(displayio_display_core_t *core, uint16_t width, uint16_t height,
                                      uint16_t rotation, uint16_t color_depth, bool grayscale,
                                      bool pixels_in_byte_share_row, uint8_t bytes_per_cell,
                                      bool reverse_pixels_in_byte, bool reverse_bytes_in_word) {
    memset(&core->colorspace, 0, sizeof core->colorspace);
    core->colorspace.depth = (uint8_t)color_depth;
    core->colorspace.grayscale = grayscale;
    // Shallow depths get 8 minus the depth: 1 gives 7, 2 gives 6, 4 gives 4. From 8 bits up it is
    // 0.
    core->colorspace.grayscale_bit = (uint8_t)(color_depth < 8 ? 8 - color_depth : 0);
    core->colorspace.pixels_in_byte_share_row = pixels_in_byte_share_row;
    core->colorspace.bytes_per_cell = bytes_per_cell;
    core->colorspace.reverse_pixels_in_byte = reverse_pixels_in_byte;
    core->colorspace.reverse_bytes_in_word = reverse_bytes_in_word;
    core->colorspace.dither = false;
    // Must be null before the rotation is set, since that code passes the transform to whatever
    // group it finds here.
    core->current_group = nullptr;
    core->last_refresh = 0;
    core->full_refresh = false;
    core->refresh_in_progress = false;
    supervisor_start_terminal(width, height);
    core->width = width;
    core->height = height;
    displayio_display_core_set_rotation(core, rotation);
}

// The root transform of a rotation: 90 transposes and mirrors x, 180
// mirrors both, 270 transposes and mirrors y.
void displayio_display_core_set_rotation(displayio_display_core_t *core, int rotation) {
    // The remainder of a negative number is negative in C++, so 360 is added and the remainder
    // taken again: -90 becomes 270, and 450 becomes 90.
    rotation = ((rotation % 360) + 360) % 360;
    core->rotation = (uint16_t)rotation;
    displayio_buffer_transform_t *t = &core->transform;
    *t = displayio_null_transform;
    t->width = core->width;
    t->height = core->height;
    switch (rotation) {
        case 90:
            t->transpose_xy = true;
            t->mirror_x = true;
            break;
        case 180:
            t->mirror_x = true;
            t->mirror_y = true;
            break;
        case 270:
            t->transpose_xy = true;
            t->mirror_y = true;
            break;
        default:
            break;
    }
    core->area.x1 = 0;
    core->area.y1 = 0;
    // Width and height are the program's view, so a transposing rotation swaps them to get the
    // panel's extent: 320 by 240 at 90 degrees gives x2 = 240 and y2 = 320.
    core->area.x2 = (int16_t)(t->transpose_xy ? core->height : core->width);
    core->area.y2 = (int16_t)(t->transpose_xy ? core->width : core->height);
    core->area.next = nullptr;
    // A mirrored axis starts at the panel's far edge and steps backwards. This needs the area
    // computed just above.
    if (t->mirror_x) {
        t->x = core->area.x2;
        t->dx = -1;
    }
    if (t->mirror_y) {
        t->y = core->area.y2;
        t->dy = -1;
    }
    if (core->current_group != nullptr) {
        displayio_group_update_transform(core->current_group, t);
    }
}

// Setting the group already shown succeeds without forcing a redraw. A group whose in_group is set
// is refused before anything changes, so on false the old root stays. Null is accepted and leaves
// no root.
bool displayio_display_core_set_root_group(displayio_display_core_t *core, displayio_group_t *root_group) {
    if (root_group == core->current_group) {
        return true;
    }
    if (root_group != nullptr && root_group->in_group) {
        return false;
    }
    // Clearing the flag lets the old root be placed in a group or shown again later.
    if (core->current_group != nullptr) {
        core->current_group->in_group = false;
    }
    if (root_group != nullptr) {
        displayio_group_update_transform(root_group, &core->transform);
        root_group->in_group = true;
    }
    core->current_group = root_group;
    // The new group's own refresh areas need not cover what the old one left on the panel, so the
    // next refresh takes the whole area.
    core->full_refresh = true;
    return true;
}

// After a true result the caller must reach displayio_display_core_finish_refresh, or every later
// start returns false.
bool displayio_display_core_start_refresh(displayio_display_core_t *core) {
    if (core->refresh_in_progress) {
        return false;
    }
    core->refresh_in_progress = true;
    core->last_refresh = supervisor_ticks_ms64();
    return true;
}

void displayio_display_core_finish_refresh(displayio_display_core_t *core) {
    if (core->current_group != nullptr) {
        displayio_group_finish_refresh(core->current_group);
    }
    core->full_refresh = false;
    core->refresh_in_progress = false;
    // Replaces the start time, so displayio_display_core_pace measures from the end of a completed
    // refresh.
    core->last_refresh = supervisor_ticks_ms64();
}

const displayio_area_t *displayio_display_core_get_refresh_areas(displayio_display_core_t *core) {
    // With nothing to show the panel keeps the picture it has.
    if (core->current_group == nullptr) {
        return nullptr;
    }
    if (core->full_refresh) {
        // The area doubles as a one-element list, so its link must be null for a caller walking
        // it.
        core->area.next = nullptr;
        return &core->area;
    }
    return displayio_group_get_refresh_areas(core->current_group, nullptr);
}

// The part of the area on the panel, widened to whole cells when sub-byte
// pixels share cells.
bool displayio_display_core_clip_area(displayio_display_core_t *core, const displayio_area_t *area,
                                      displayio_area_t *clipped) {
    if (!displayio_area_compute_overlap(&core->area, area, clipped)) {
        return false;
    }
    const _displayio_colorspace_t *cs = &core->colorspace;
    if (cs->depth < 8 && cs->depth > 0) {
        // Pixels per cell, with a bytes_per_cell of 0 counted as 1. At depth 1 and one byte per
        // cell it is 8, so x from 3 to 13 widens to 0 to 16. The end may pass the panel's edge:
        // 122 rounds up to 128.
        int16_t ppc = (int16_t)((8 / cs->depth) * (cs->bytes_per_cell > 0 ? cs->bytes_per_cell : 1));
        if (cs->pixels_in_byte_share_row) {
            clipped->x1 = (int16_t)((clipped->x1 / ppc) * ppc);
            clipped->x2 = (int16_t)(((clipped->x2 + ppc - 1) / ppc) * ppc);
        } else {
            // Here the pixels of a byte lie in one column, so rows are rounded instead.
            clipped->y1 = (int16_t)((clipped->y1 / ppc) * ppc);
            clipped->y2 = (int16_t)(((clipped->y2 + ppc - 1) / ppc) * ppc);
        }
    }
    return true;
}

bool displayio_display_core_fill_area(displayio_display_core_t *core, const displayio_area_t *area, uint32_t *mask,
                                      uint32_t *buffer) {
    if (core->current_group == nullptr) {
        return false;
    }
    return displayio_group_fill_area(core->current_group, &core->colorspace, area, mask, buffer);
}

bool displayio_display_core_pace(displayio_display_core_t *core, bool auto_refresh, bool first_manual_refresh,
                                 uint64_t *last_refresh_call, uint32_t target_ms_per_frame,
                                 uint32_t maximum_ms_per_real_frame) {
    // These cases leave last_refresh_call untouched. Returning on a zero target also keeps the
    // remainder below from dividing by zero.
    if (auto_refresh || first_manual_refresh || target_ms_per_frame == NO_FPS_LIMIT || target_ms_per_frame == 0) {
        return true;
    }
    uint64_t now = supervisor_ticks_ms64();
    uint32_t since_real = (uint32_t)(now - core->last_refresh);
    if (since_real > maximum_ms_per_real_frame) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("Below minimum frame rate"));
    }
    // The call time is updated even when the frame is then skipped, so the next call is judged
    // from this one and not from the last frame drawn.
    uint32_t since_call = (uint32_t)(now - *last_refresh_call);
    *last_refresh_call = now;
    if (since_call > target_ms_per_frame) {
        return false;
    }
    // Wait for this frame's turn, running background work meanwhile.
    uint32_t wait = target_ms_per_frame - since_real % target_ms_per_frame;
    // The wait runs to the next multiple of the target since the last refresh: with a target of 50
    // and 120 ms elapsed it is 50 - 20 = 30 ms. On an exact multiple it is a full target. An
    // interrupt ends it early, and the result is still true.
    while (supervisor_ticks_ms64() - *last_refresh_call < wait && !vx_hal_is_interrupted()) {
        vx_hal_delay_ms(1);
    }
    return true;
}

// Lets go of the root group.
void displayio_display_core_release(displayio_display_core_t *core) {
    if (core->current_group != nullptr) {
        core->current_group->in_group = false;
        core->current_group = nullptr;
    }
}

void displayio_display_core_collect_ptrs(displayio_display_core_t *core) {
    // Reports the root group to the garbage collector, so it stays alive while the core points to
    // it.
    gc_collect_ptr(core->current_group);
}
