// Arguments and methods every display kind's binding shares.
#include "shared-bindings/displayio/display_args.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/runtime.h"

// Checks arguments on behalf of the display bindings and turns them into plain numbers before
// display code uses them. Rotation passes when it is a multiple of 90 and comes back unreduced, so
// 450 stays 450. Refresh rates become frame times in milliseconds, and row reading validates
// depth, buffer and y before it composites.
vx_int_t displayio_validate_rotation(vx_int_t rotation) {
    if (rotation % 90 != 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("Display rotation must be in 90 degree increments"));
    }
    return rotation;
}

void displayio_parse_refresh_args(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args, uint32_t *target_ms,
                                  uint32_t *max_ms) {
    enum { ARG_target_frames_per_second, ARG_minimum_frames_per_second };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_target_frames_per_second, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_minimum_frames_per_second, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    *target_ms = NO_FPS_LIMIT;
    if (args[ARG_target_frames_per_second].u_obj != vx_const_none) {
        // Every rate from 1 to 1000 paces in whole milliseconds; others
        // would divide by zero.
        vx_int_t fps = vx_arg_validate_int_range(vx_obj_get_int(args[ARG_target_frames_per_second].u_obj), 1, 1000,
                                                 VX_QSTR_target_frames_per_second);
        *target_ms = (uint32_t)(1000 / fps);
    }
    // Frames per second become a longest frame time by whole division: 30 gives 1000 / 30 = 33 ms.
    // Zero and negative values mean no minimum.
    vx_int_t minimum = args[ARG_minimum_frames_per_second].u_int;
    *max_ms = minimum > 0 ? (uint32_t)(1000 / minimum) : NO_FPS_LIMIT;
}

void displayio_fill_row(displayio_display_core_t *core, vx_obj_t y_in, vx_obj_t buffer) {
    if (core->colorspace.depth != 16) {
        vx_raise_ValueError(VX_ERROR_TEXT("Display must have a 16 bit colorspace."));
    }
    vx_buffer_info_t info;
    vx_get_buffer_raise(buffer, &info, VX_BUFFER_WRITE);
    uint32_t width = (uint32_t)core->area.x2;
    // Two bytes per pixel, rounded up to whole 32-bit words because the row is written through a
    // uint32_t pointer: width 5 gives (10 + 3) / 4 = 3 words, so 12 bytes.
    size_t words = (width * 2 + 3) / 4;
    if (info.len < words * 4) {
        vx_raise_ValueError(VX_ERROR_TEXT("Buffer too small"));
    }
    vx_int_t y = vx_arg_validate_int_range(vx_obj_get_int(y_in), 0, core->area.y2 - 1, VX_QSTR_y);
    displayio_area_t row = {0, (int16_t)y, (int16_t)width, (int16_t)(y + 1), nullptr};
    // One bit per pixel with room to spare: width 240 gives 240 / 32 + 1 = 8 words. The array has
    // a runtime size, so memset clears it.
    uint32_t mask[width / 32 + 1];
    memset(mask, 0, sizeof mask);
    memset(info.buf, 0, words * 4);
    displayio_display_core_fill_area(core, &row, mask, static_cast<uint32_t *>(info.buf));
}

static vx_obj_t displayio_show_removed(vx_obj_t self_in, vx_obj_t group) {
    (void)self_in;
    (void)group;
    vx_raise_AttributeError(VX_ERROR_TEXT(".show(x) removed. Use .root_group = x"));
}
VX_DEFINE_CONST_FUN_OBJ_2(displayio_show_removed_obj, displayio_show_removed);
