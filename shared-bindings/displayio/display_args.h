// What the display kinds' bindings share: rotation and refresh arguments,
// the removed show(), and fill_row.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/display_core.h"

// A rotation in whole quarter turns (ValueError otherwise).
vx_int_t displayio_validate_rotation(vx_int_t rotation);
// refresh(*, target_frames_per_second=None, minimum_frames_per_second=0):
// the target as ms per frame (NO_FPS_LIMIT for None) and the longest real
// frame allowed (NO_FPS_LIMIT when there is no minimum).
void displayio_parse_refresh_args(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args, uint32_t *target_ms,
                                  uint32_t *max_ms);
// Composites panel row y of a 16-bit display into the buffer.
void displayio_fill_row(displayio_display_core_t *core, vx_obj_t y_in, vx_obj_t buffer);
extern const struct vx_obj_fun_builtin_fixed_t displayio_show_removed_obj;
