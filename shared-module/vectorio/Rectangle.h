// A filled rectangle from its origin to (width, height), exclusive.
#pragma once

#include "shared-module/vectorio/__init__.h"

struct vectorio_rectangle_t {
    vx_obj_base_t base;
    uint16_t width;
    uint16_t height;
    uint32_t color_index;  // the user's index + 1 (0 means outside), 17 bits
    vectorio_event_t on_dirty;
    vx_obj_t draw_protocol_instance;
};
