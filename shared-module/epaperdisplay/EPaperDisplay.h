// E-paper displays: start, stop and refresh command sequences, one or two
// RAM planes, a busy pin or a fixed refresh time, and a minimum time
// between refreshes.
#pragma once

#include "shared-module/displayio/bus_core.h"
#include "shared-module/displayio/display_core.h"

struct digitalio_digitalinout_obj_t;

struct epaperdisplay_epaperdisplay_obj_t {
    vx_obj_base_t base;
    displayio_display_core_t core;
    displayio_display_bus_t bus;
    digitalio_digitalinout_obj_t *busy;  // null without a busy pin
    uint32_t milliseconds_per_frame;     // minimum time between refreshes
    // The sequences live outside the Python heap (the display outlives the
    // program that gave them).
    uint8_t *start_sequence;
    uint8_t *stop_sequence;
    uint8_t *refresh_sequence;
    uint16_t start_sequence_len;
    uint16_t stop_sequence_len;
    uint16_t refresh_sequence_len;
    uint32_t start_up_time_ms;
    uint32_t refresh_time;  // ms, without a busy pin
    uint16_t write_black_ram_command;
    uint16_t write_color_ram_command;  // NO_COMMAND: none
    uint8_t hue;
    bool busy_state;  // the busy pin's level while busy
    bool black_bits_inverted;
    bool color_bits_inverted;
    bool refreshing;
    bool grayscale;
    bool acep;
    bool two_byte_sequence_length;
    display_chip_select_behavior_t chip_select;
};

void epaperdisplay_epaperdisplay_background(epaperdisplay_epaperdisplay_obj_t *self);
void epaperdisplay_epaperdisplay_collect_ptrs(epaperdisplay_epaperdisplay_obj_t *self);
void epaperdisplay_epaperdisplay_reset(epaperdisplay_epaperdisplay_obj_t *self);
void release_epaperdisplay(epaperdisplay_epaperdisplay_obj_t *self);
// After a program: refreshes the terminal when the panel allows; returns
// the ms until it next needs attention, 0 for never.
uint32_t maybe_refresh_epaperdisplay();
