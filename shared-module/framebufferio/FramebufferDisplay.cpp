// Framebuffer displays: geometry from the protocol, refresh into the
// framebuffer's memory with a bitmask of the rows written, pacing and
// background refresh as for bus displays.
#include "shared-bindings/framebufferio/FramebufferDisplay.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Group.h"
#include "shared-module/displayio/refresh.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/tick.h"

static int get_int(framebuffer_get_int_fun fn, vx_obj_t obj, int dflt) {
    return fn != nullptr ? fn(obj) : dflt;
}

static bool get_bool(framebuffer_get_bool_fun fn, vx_obj_t obj, bool dflt) {
    return fn != nullptr ? fn(obj) : dflt;
}

// The framebuffer's bytes of one row (of one page of rows when sub-byte
// pixels are packed by column).
static uint32_t row_bytes_of(const _displayio_colorspace_t *cs, uint32_t width) {
    if (cs->depth >= 8) {
        return width * cs->depth / 8;
    }
    return cs->pixels_in_byte_share_row ? (width * cs->depth + 7) / 8 : width;
}

void common_hal_framebufferio_framebufferdisplay_construct(framebufferio_framebufferdisplay_obj_t *self,
                                                           vx_obj_t framebuffer, uint16_t rotation, bool auto_refresh) {
    self->framebuffer = framebuffer;
    const framebuffer_p_t *p = self->framebuffer_protocol;
    uint16_t width = (uint16_t)p->get_width(framebuffer);
    uint16_t height = (uint16_t)p->get_height(framebuffer);
    int depth = get_int(p->get_color_depth, framebuffer, 16);
    self->first_pixel_offset = (uint16_t)get_int(p->get_first_pixel_offset, framebuffer, 0);
    self->row_stride = (uint16_t)get_int(p->get_row_stride, framebuffer, 0);
    displayio_display_core_construct(&self->core, width, height, 0, (uint16_t)depth,
                                     get_bool(p->get_grayscale, framebuffer, depth < 8),
                                     get_bool(p->get_pixels_in_byte_share_row, framebuffer, true),
                                     (uint8_t)get_int(p->get_bytes_per_cell, framebuffer, 2),
                                     get_bool(p->get_reverse_pixels_in_byte, framebuffer, false),
                                     get_bool(p->get_reverse_pixels_in_word, framebuffer, false));
    self->native_frames_per_second = (uint16_t)get_int(p->get_native_frames_per_second, framebuffer, 60);
    self->native_ms_per_frame =
        self->native_frames_per_second == 0 ? 0 : (uint16_t)(1000 / self->native_frames_per_second);
    if (self->row_stride == 0) {
        self->row_stride = (uint16_t)row_bytes_of(&self->core.colorspace, width);
    }
    p->get_bufinfo(framebuffer, &self->bufinfo);
    // The last row (or page of rows, for sub-byte pixels packed by column)
    // must lie inside the memory.
    uint32_t rows = height;
    if (depth < 8 && !self->core.colorspace.pixels_in_byte_share_row) {
        rows = (height + 8 / depth - 1) / (8 / depth);
    }
    size_t need = self->first_pixel_offset + (size_t)self->row_stride * (rows > 0 ? rows - 1 : 0) +
                  row_bytes_of(&self->core.colorspace, width);
    vx_arg_validate_length_min(self->bufinfo.len, need, VX_QSTR_framebuffer);
    if (rotation != 0) {
        common_hal_framebufferio_framebufferdisplay_set_rotation(self, rotation);
    }
    displayio_group_t *terminal = supervisor_terminal_group();
    if (terminal != nullptr && !terminal->in_group) {
        displayio_display_core_set_root_group(&self->core, terminal);
    }
    self->auto_refresh = false;
    self->last_refresh_call = 0;
    common_hal_framebufferio_framebufferdisplay_set_auto_refresh(self, auto_refresh);
}

// Copies one composited sub-rectangle into the framebuffer: rows of bytes
// (pages of rows when sub-byte pixels are packed by column), no further
// than the framebuffer's own rows reach, and marks the panel rows drawn.
static void copy_subrect(framebufferio_framebufferdisplay_obj_t *self, const displayio_area_t *sub,
                         const uint8_t *buffer, uint8_t *dirty_rows) {
    const _displayio_colorspace_t *cs = &self->core.colorspace;
    uint32_t depth = cs->depth;
    uint32_t width = displayio_area_width(sub);
    uint32_t rows = displayio_area_height(sub);
    uint32_t first_row = (uint32_t)sub->y1;
    uint32_t panel_rows = (uint32_t)self->core.area.y2;
    bool pages = depth < 8 && !cs->pixels_in_byte_share_row;
    if (pages) {
        uint32_t per_byte = 8 / depth;
        rows /= per_byte;
        first_row /= per_byte;
        panel_rows = (panel_rows + per_byte - 1) / per_byte;
    }
    uint32_t x_bytes = pages ? (uint32_t)sub->x1 : (uint32_t)sub->x1 * depth / 8;
    uint32_t buffer_row = pages ? width : width * depth / 8;
    uint32_t panel_row = row_bytes_of(cs, (uint32_t)self->core.area.x2);
    uint32_t n = x_bytes >= panel_row ? 0 : panel_row - x_bytes;
    n = n < buffer_row ? n : buffer_row;
    uint8_t *dest = static_cast<uint8_t *>(self->bufinfo.buf) + self->first_pixel_offset;
    for (uint32_t r = 0; r < rows && first_row + r < panel_rows; r++) {
        memcpy(dest + (size_t)self->row_stride * (first_row + r) + x_bytes, buffer + (size_t)buffer_row * r, n);
    }
    for (int32_t y = sub->y1; y < sub->y2 && y < self->core.area.y2; y++) {
        dirty_rows[y / 8] |= (uint8_t)(1u << (y & 7));
    }
}

static void refresh_display(framebufferio_framebufferdisplay_obj_t *self) {
    self->framebuffer_protocol->get_bufinfo(self->framebuffer, &self->bufinfo);
    if (self->bufinfo.buf == nullptr || !displayio_display_core_start_refresh(&self->core)) {
        return;
    }
    const displayio_area_t *areas = displayio_display_core_get_refresh_areas(&self->core);
    uint32_t panel_rows = (uint32_t)self->core.area.y2;
    uint8_t dirty_rows[(panel_rows + 7) / 8 + 1];
    memset(dirty_rows, 0, sizeof dirty_rows);
    const _displayio_colorspace_t *cs = &self->core.colorspace;
    for (const displayio_area_t *a = areas; a != nullptr; a = a->next) {
        displayio_area_t clipped;
        if (!displayio_display_core_clip_area(&self->core, a, &clipped)) {
            continue;
        }
        if (cs->depth < 8 && cs->pixels_in_byte_share_row) {
            // Whole bytes of a row.
            int16_t per_byte = (int16_t)(8 / cs->depth);
            clipped.x1 = (int16_t)(clipped.x1 / per_byte * per_byte);
            clipped.x2 = (int16_t)((clipped.x2 + per_byte - 1) / per_byte * per_byte);
        }
        displayio_subrect_plan_t plan;
        displayio_plan_subrectangles(&self->core, false, &clipped, &plan);
        uint32_t buffer[plan.words + 1];
        uint32_t mask[plan.pixels / 32 + 1];
        for (int32_t y = clipped.y1; y < clipped.y2; y += (int32_t)plan.rows) {
            for (int32_t x = clipped.x1; x < clipped.x2; x += (int32_t)plan.columns) {
                displayio_area_t sub = {(int16_t)x, (int16_t)y, (int16_t)(x + (int32_t)plan.columns),
                                        (int16_t)(y + (int32_t)plan.rows), nullptr};
                sub.x2 = sub.x2 > clipped.x2 ? clipped.x2 : sub.x2;
                sub.y2 = sub.y2 > clipped.y2 ? clipped.y2 : sub.y2;
                if (cs->depth >= 8) {
                    // Whole pixels: the panel's extent bounds what is drawn.
                    sub.x2 = sub.x2 > self->core.area.x2 ? self->core.area.x2 : sub.x2;
                    sub.y2 = sub.y2 > self->core.area.y2 ? self->core.area.y2 : sub.y2;
                }
                memset(mask, 0, sizeof mask);
                memset(buffer, 0, sizeof buffer);
                displayio_display_core_fill_area(&self->core, &sub, mask, buffer);
                copy_subrect(self, &sub, reinterpret_cast<const uint8_t *>(buffer), dirty_rows);
                background_callback_run_all();
            }
        }
    }
    self->framebuffer_protocol->swapbuffers(self->framebuffer, dirty_rows);
    displayio_display_core_finish_refresh(&self->core);
}

bool common_hal_framebufferio_framebufferdisplay_refresh(framebufferio_framebufferdisplay_obj_t *self,
                                                         uint32_t target_ms_per_frame,
                                                         uint32_t maximum_ms_per_real_frame) {
    if (!displayio_display_core_pace(&self->core, self->auto_refresh, self->first_manual_refresh,
                                     &self->last_refresh_call, target_ms_per_frame, maximum_ms_per_real_frame)) {
        return false;
    }
    self->first_manual_refresh = false;
    refresh_display(self);
    return true;
}

bool common_hal_framebufferio_framebufferdisplay_get_auto_refresh(framebufferio_framebufferdisplay_obj_t *self) {
    return self->auto_refresh;
}

void common_hal_framebufferio_framebufferdisplay_set_auto_refresh(framebufferio_framebufferdisplay_obj_t *self,
                                                                  bool auto_refresh) {
    self->first_manual_refresh = !auto_refresh;
    if (auto_refresh != self->auto_refresh) {
        if (auto_refresh) {
            supervisor_enable_tick();
        } else {
            supervisor_disable_tick();
        }
    }
    self->auto_refresh = auto_refresh;
}

float common_hal_framebufferio_framebufferdisplay_get_brightness(framebufferio_framebufferdisplay_obj_t *self) {
    const framebuffer_p_t *p = self->framebuffer_protocol;
    return p->get_brightness != nullptr ? p->get_brightness(self->framebuffer) : -1.0f;
}

bool common_hal_framebufferio_framebufferdisplay_set_brightness(framebufferio_framebufferdisplay_obj_t *self,
                                                                float brightness) {
    const framebuffer_p_t *p = self->framebuffer_protocol;
    return p->set_brightness != nullptr && p->set_brightness(self->framebuffer, brightness);
}

uint16_t common_hal_framebufferio_framebufferdisplay_get_width(framebufferio_framebufferdisplay_obj_t *self) {
    return self->core.width;
}

uint16_t common_hal_framebufferio_framebufferdisplay_get_height(framebufferio_framebufferdisplay_obj_t *self) {
    return self->core.height;
}

uint16_t common_hal_framebufferio_framebufferdisplay_get_rotation(framebufferio_framebufferdisplay_obj_t *self) {
    return self->core.rotation;
}

// A rotation that changes between transposed and not exchanges the size
// the program sees; the terminal is laid out again and the root group gets
// the new transform.
void common_hal_framebufferio_framebufferdisplay_set_rotation(framebufferio_framebufferdisplay_obj_t *self,
                                                              int rotation) {
    bool transposed = self->core.rotation == 90 || self->core.rotation == 270;
    rotation = ((rotation % 360) + 360) % 360;
    bool will_be = rotation == 90 || rotation == 270;
    if (transposed != will_be) {
        uint16_t w = self->core.width;
        self->core.width = self->core.height;
        self->core.height = w;
    }
    displayio_display_core_set_rotation(&self->core, rotation);
    supervisor_stop_terminal();
    supervisor_start_terminal(self->core.width, self->core.height);
    self->core.full_refresh = true;
}

vx_obj_t common_hal_framebufferio_framebufferdisplay_get_framebuffer(framebufferio_framebufferdisplay_obj_t *self) {
    return self->framebuffer;
}

vx_obj_t common_hal_framebufferio_framebufferdisplay_get_root_group(framebufferio_framebufferdisplay_obj_t *self) {
    return self->core.current_group == nullptr ? vx_const_none : VX_OBJ_FROM_PTR(self->core.current_group);
}

bool common_hal_framebufferio_framebufferdisplay_set_root_group(framebufferio_framebufferdisplay_obj_t *self,
                                                                vx_obj_t root_group) {
    displayio_group_t *g = root_group == vx_const_none ? nullptr : native_group(root_group);
    return displayio_display_core_set_root_group(&self->core, g);
}

void framebufferio_framebufferdisplay_background(framebufferio_framebufferdisplay_obj_t *self) {
    if (self->auto_refresh && supervisor_ticks_ms64() - self->core.last_refresh > self->native_ms_per_frame) {
        refresh_display(self);
    }
}

void framebufferio_framebufferdisplay_collect_ptrs(framebufferio_framebufferdisplay_obj_t *self) {
    displayio_display_core_collect_ptrs(&self->core);
    gc_collect_ptr(reinterpret_cast<void *>(self->framebuffer));
}

void framebufferio_framebufferdisplay_reset(framebufferio_framebufferdisplay_obj_t *self) {
    common_hal_framebufferio_framebufferdisplay_set_auto_refresh(self, true);
    supervisor_start_terminal(self->core.width, self->core.height);
    displayio_group_t *terminal = supervisor_terminal_group();
    if (terminal != nullptr && !terminal->in_group) {
        displayio_display_core_set_root_group(&self->core, terminal);
    }
}

void release_framebufferdisplay(framebufferio_framebufferdisplay_obj_t *self) {
    common_hal_framebufferio_framebufferdisplay_set_auto_refresh(self, false);
    displayio_display_core_release(&self->core);
    const framebuffer_p_t *p = self->framebuffer_protocol;
    if (p != nullptr && p->deinit != nullptr) {
        p->deinit(self->framebuffer);
    }
}
