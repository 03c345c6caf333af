// Displays on a display bus with a RAM-window controller: the display core,
// the bus record, brightness and the refresh pacing state.
#pragma once

#include "shared-module/displayio/bus_core.h"
#include "shared-module/displayio/display_core.h"

struct digitalio_digitalinout_obj_t;

struct busdisplay_busdisplay_obj_t {
    vx_obj_base_t base;
    displayio_display_core_t core;
    displayio_display_bus_t bus;
    digitalio_digitalinout_obj_t *backlight_inout;  // null when brightness is not set by a pin
    uint64_t last_refresh_call;
    float current_brightness;
    uint16_t brightness_command;  // NO_COMMAND: none
    uint16_t native_frames_per_second;
    uint16_t native_ms_per_frame;
    uint8_t write_ram_command;
    bool auto_refresh;
    bool first_manual_refresh;
    bool backlight_on_high;
};

// Redraws what changed (everything after a full-refresh request) unless the
// bus is busy or a refresh is already running.
void busdisplay_busdisplay_refresh_display(busdisplay_busdisplay_obj_t *self);
void busdisplay_busdisplay_background(busdisplay_busdisplay_obj_t *self);
void busdisplay_busdisplay_collect_ptrs(busdisplay_busdisplay_obj_t *self);
void release_busdisplay(busdisplay_busdisplay_obj_t *self);
void busdisplay_busdisplay_reset(busdisplay_busdisplay_obj_t *self);
