// busdisplay.BusDisplay: the type and its operations.
#pragma once

#include "shared-module/busdisplay/BusDisplay.h"

extern const vx_obj_type_t busdisplay_busdisplay_type;

#define NO_BRIGHTNESS_COMMAND 0x100

bool common_hal_busdisplay_busdisplay_refresh(busdisplay_busdisplay_obj_t *self, uint32_t target_ms_per_frame,
                                              uint32_t maximum_ms_per_real_frame);
bool common_hal_busdisplay_busdisplay_get_auto_refresh(busdisplay_busdisplay_obj_t *self);
void common_hal_busdisplay_busdisplay_set_auto_refresh(busdisplay_busdisplay_obj_t *self, bool auto_refresh);
