// A filled circle centred on its origin.
#pragma once

#include "shared-module/vectorio/__init__.h"

struct vectorio_circle_t {
    vx_obj_base_t base;
    uint16_t radius;
    uint32_t color_index;  // the user's index + 1 (0 means outside), 17 bits
    vectorio_event_t on_dirty;
    vx_obj_t draw_protocol_instance;
};
