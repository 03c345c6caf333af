// epaperdisplay.EPaperDisplay: the type and its operations.
#pragma once

#include "shared-module/epaperdisplay/EPaperDisplay.h"

// Declares what the Python binding and the display implementation share: the binding fills one
// epaperdisplay_construct_args_t with checked values and passes it to construct, then drives the
// finished object through the other functions.
extern const vx_obj_type_t epaperdisplay_epaperdisplay_type;

struct epaperdisplay_construct_args_t {
    vx_obj_t bus;
    // Points into the buffer passed by the Python caller, as stop_sequence does; the length beside
    // it counts bytes, not entries, and is at most 65535.
    const uint8_t *start_sequence;
    uint16_t start_sequence_len;
    const uint8_t *stop_sequence;
    uint16_t stop_sequence_len;
    uint16_t width, height, ram_width, ram_height;
    int16_t colstart, rowstart;
    uint16_t rotation;
    // NO_COMMAND in these fields stands for a command that was not given; write_black_ram_command
    // is required and stays within 0 to 255.
    uint16_t set_column_window_command, set_row_window_command;
    uint16_t set_current_column_command, set_current_row_command;
    uint16_t write_black_ram_command;
    bool black_bits_inverted;
    uint16_t write_color_ram_command;
    bool color_bits_inverted;
    uint32_t highlight_color, highlight_color2;
    // Either the caller's buffer or, for an integer refresh command, a single entry built by the
    // constructor binding.
    const uint8_t *refresh_sequence;
    uint16_t refresh_sequence_len;
    float refresh_time;  // seconds
    vx_obj_t busy_pin;
    bool busy_state;
    float seconds_per_frame;
    bool always_toggle_chip_select;
    bool grayscale;
    bool acep;
    bool spectra6;
    bool two_byte_sequence_length;
    float start_up_time;  // seconds
    bool address_little_endian;
};

void common_hal_epaperdisplay_epaperdisplay_construct(epaperdisplay_epaperdisplay_obj_t *self,
                                                      const epaperdisplay_construct_args_t *args);
// False when a refresh is not allowed yet (too soon, or the bus is busy).
bool common_hal_epaperdisplay_epaperdisplay_refresh(epaperdisplay_epaperdisplay_obj_t *self);
uint32_t common_hal_epaperdisplay_epaperdisplay_get_time_to_refresh(epaperdisplay_epaperdisplay_obj_t *self);
bool common_hal_epaperdisplay_epaperdisplay_get_busy(epaperdisplay_epaperdisplay_obj_t *self);
void common_hal_epaperdisplay_epaperdisplay_update_refresh_mode(epaperdisplay_epaperdisplay_obj_t *self,
                                                                const uint8_t *start_sequence, uint16_t length,
                                                                float seconds_per_frame);
void common_hal_epaperdisplay_epaperdisplay_set_rotation(epaperdisplay_epaperdisplay_obj_t *self, int rotation);
