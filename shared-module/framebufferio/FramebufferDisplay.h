// Displays over any object that exposes its pixel memory through the
// framebuffer protocol: the display composites into that memory and tells
// the object which rows changed.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/display_core.h"

typedef void (*framebuffer_get_bufinfo_fun)(vx_obj_t obj, vx_buffer_info_t *bufinfo);
typedef void (*framebuffer_swapbuffers_fun)(vx_obj_t obj, uint8_t *dirty_row_bitmask);
typedef void (*framebuffer_deinit_fun)(vx_obj_t obj);
typedef int (*framebuffer_get_int_fun)(vx_obj_t obj);
typedef bool (*framebuffer_get_bool_fun)(vx_obj_t obj);
typedef float (*framebuffer_get_brightness_fun)(vx_obj_t obj);
typedef bool (*framebuffer_set_brightness_fun)(vx_obj_t obj, float brightness);

// The protocol (named protocol_framebuffer). All but the first five
// operations may be null: depth 16, two bytes per cell, no offset,
// grayscale below 8 bits, 60 frames per second, rows of width x depth / 8
// bytes, pixels sharing rows, nothing reversed.
struct framebuffer_p_t {
    uint16_t name;
    framebuffer_get_bufinfo_fun get_bufinfo;
    framebuffer_swapbuffers_fun swapbuffers;
    framebuffer_deinit_fun deinit;
    framebuffer_get_int_fun get_width;
    framebuffer_get_int_fun get_height;
    framebuffer_get_int_fun get_bytes_per_cell;
    framebuffer_get_int_fun get_color_depth;
    framebuffer_get_int_fun get_first_pixel_offset;
    framebuffer_get_bool_fun get_grayscale;
    framebuffer_get_int_fun get_native_frames_per_second;
    framebuffer_get_bool_fun get_pixels_in_byte_share_row;
    framebuffer_get_bool_fun get_reverse_pixels_in_byte;
    framebuffer_get_bool_fun get_reverse_pixels_in_word;
    framebuffer_get_int_fun get_row_stride;
    framebuffer_get_brightness_fun get_brightness;
    framebuffer_set_brightness_fun set_brightness;
};

struct framebufferio_framebufferdisplay_obj_t {
    vx_obj_base_t base;
    displayio_display_core_t core;
    vx_obj_t framebuffer;
    const framebuffer_p_t *framebuffer_protocol;
    vx_buffer_info_t bufinfo;
    uint64_t last_refresh_call;
    uint16_t native_frames_per_second;
    uint16_t native_ms_per_frame;
    uint16_t first_pixel_offset;
    uint16_t row_stride;
    bool auto_refresh;
    bool first_manual_refresh;
};

void framebufferio_framebufferdisplay_background(framebufferio_framebufferdisplay_obj_t *self);
void framebufferio_framebufferdisplay_collect_ptrs(framebufferio_framebufferdisplay_obj_t *self);
void framebufferio_framebufferdisplay_reset(framebufferio_framebufferdisplay_obj_t *self);
void release_framebufferdisplay(framebufferio_framebufferdisplay_obj_t *self);
