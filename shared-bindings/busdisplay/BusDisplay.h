// busdisplay.BusDisplay: the type and its operations.
#pragma once

#include "shared-module/busdisplay/BusDisplay.h"

extern const vx_obj_type_t busdisplay_busdisplay_type;

// One more than 0xFF, so it cannot collide with a command byte. This is also why
// brightness_command is a uint16_t: narrowed to 8 bits, 0x100 would turn into command 0.
#define NO_BRIGHTNESS_COMMAND 0x100

// Both limits are in milliseconds; the result is what the Python refresh() returns.
bool common_hal_busdisplay_busdisplay_refresh(busdisplay_busdisplay_obj_t *self, uint32_t target_ms_per_frame,
                                              uint32_t maximum_ms_per_real_frame);
// Expects arguments that were already checked and narrowed, as the Python constructor does. That
// caller runs it under an exception guard and releases the record if it raises.
void common_hal_busdisplay_busdisplay_construct(busdisplay_busdisplay_obj_t *self, vx_obj_t bus, uint16_t width,
                                                uint16_t height, int16_t colstart, int16_t rowstart,
                                                uint16_t rotation, uint16_t color_depth, bool grayscale,
                                                bool pixels_in_byte_share_row, uint8_t bytes_per_cell,
                                                bool reverse_pixels_in_byte, bool reverse_bytes_in_word,
                                                uint8_t set_column_command, uint8_t set_row_command,
                                                uint8_t write_ram_command, const uint8_t *init_sequence,
                                                size_t init_sequence_len, vx_obj_t backlight_pin,
                                                uint16_t brightness_command, float brightness,
                                                bool single_byte_bounds, bool data_as_commands, bool auto_refresh,
                                                uint16_t native_frames_per_second, bool backlight_on_high,
                                                bool SH1107_addressing);
// length counts bytes. The Python constructor refuses a sequence that ends inside an entry before
// construction begins.
void busdisplay_busdisplay_send_init_sequence(busdisplay_busdisplay_obj_t *self, const uint8_t *sequence,
                                              size_t length);
// Negative when the brightness cannot be adjusted; callers must test for that before using the
// value.
float common_hal_busdisplay_busdisplay_get_brightness(busdisplay_busdisplay_obj_t *self);
// False when there is neither a backlight pin nor a brightness command.
bool common_hal_busdisplay_busdisplay_set_brightness(busdisplay_busdisplay_obj_t *self, float brightness);
// The Python setter passes only values that displayio_validate_rotation let through.
void common_hal_busdisplay_busdisplay_set_rotation(busdisplay_busdisplay_obj_t *self, int rotation);
bool common_hal_busdisplay_busdisplay_get_auto_refresh(busdisplay_busdisplay_obj_t *self);
void common_hal_busdisplay_busdisplay_set_auto_refresh(busdisplay_busdisplay_obj_t *self, bool auto_refresh);
