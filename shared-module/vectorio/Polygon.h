// A filled polygon: its closed outline through the points, filled by the
// non-zero winding rule.
#pragma once

#include "shared-module/vectorio/__init__.h"

struct vectorio_polygon_t {
    vx_obj_base_t base;
    int16_t *points_list;  // x and y alternating
    uint16_t len;          // values (twice the points)
    uint32_t color_index;  // the user's index + 1 (0 means outside), 17 bits
    vectorio_event_t on_dirty;
    vx_obj_t draw_protocol_instance;
};
