// The draw protocol: layers other than groups and tile grids (vector shapes)
// that a group composites through this table of operations.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/colorspace.h"
#include "shared-module/displayio/transform.h"

// Defines the table of function pointers through which a layer can be drawn without its concrete
// type being known. An object carries a vectorio_draw_protocol_t; its draw_get_protocol_self maps
// the container to the object that the operations in draw_protocol_impl take as their first
// argument, layer.
typedef bool (*draw_fill_area_fun)(vx_obj_t layer, const _displayio_colorspace_t *colorspace,
                                   const displayio_area_t *area, uint32_t *mask, uint32_t *buffer);
typedef bool (*draw_get_dirty_area_fun)(vx_obj_t layer, displayio_area_t *current_dirty_area);
typedef void (*draw_update_transform_fun)(vx_obj_t layer, const displayio_buffer_transform_t *group_transform);
typedef void (*draw_finish_refresh_fun)(vx_obj_t layer);
typedef displayio_area_t *(*draw_get_refresh_areas_fun)(vx_obj_t layer, displayio_area_t *tail);
typedef void (*draw_set_dirty_fun)(vx_obj_t layer);
typedef bool (*draw_set_in_group_fun)(vx_obj_t layer, bool in_group);

// Member order matters to tables filled by position. draw_finish_refresh and draw_set_dirty have
// the same signature, so swapping those two would still compile and call the wrong one.
struct vectorio_draw_protocol_impl_t {
    draw_fill_area_fun draw_fill_area;
    draw_get_dirty_area_fun draw_get_dirty_area;
    draw_update_transform_fun draw_update_transform;
    draw_finish_refresh_fun draw_finish_refresh;
    draw_get_refresh_areas_fun draw_get_refresh_areas;
    draw_set_dirty_fun draw_set_dirty;
    draw_set_in_group_fun draw_set_in_group;
};

typedef vx_obj_t (*draw_get_protocol_self_fun)(vx_obj_t protocol_container);

struct vectorio_draw_protocol_t {
    uint16_t name;  // VX_QSTR_protocol_draw
    draw_get_protocol_self_fun draw_get_protocol_self;
    const vectorio_draw_protocol_impl_t *draw_protocol_impl;
};
