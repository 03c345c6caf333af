// Groups: ordered layers (tile grids, groups, draw-protocol shapes) with a
// position and an integer scale, and the union of removed layers' areas.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/colorspace.h"
#include "shared-module/displayio/transform.h"

struct displayio_group_t {
    vx_obj_base_t base;
    vx_obj_list_t *members;  // bottom first
    displayio_buffer_transform_t absolute_transform;  // valid while in_group
    // The parent's steps and scale product, from which this group's own are
    // recomputed when its position or scale changes.
    int32_t parent_dx;
    int32_t parent_dy;
    uint32_t parent_scale;
    displayio_area_t dirty_area;  // removed layers' areas since the last refresh
    int16_t x;
    int16_t y;
    uint16_t scale;
    bool item_removed : 1;
    bool in_group : 1;
    bool hidden : 1;
    bool hidden_by_parent : 1;
    bool readonly : 1;
};

void displayio_group_construct(displayio_group_t *self, vx_obj_list_t *members, uint32_t scale, int16_t x,
                               int16_t y);
void displayio_group_update_transform(displayio_group_t *self, const displayio_buffer_transform_t *parent_transform);
void displayio_group_set_hidden_by_parent(displayio_group_t *self, bool hidden);
bool displayio_group_fill_area(displayio_group_t *self, const _displayio_colorspace_t *colorspace,
                               const displayio_area_t *area, uint32_t *mask, uint32_t *buffer);
displayio_area_t *displayio_group_get_refresh_areas(displayio_group_t *self, displayio_area_t *tail);
void displayio_group_finish_refresh(displayio_group_t *self);
// Makes the group redraw a screen area at the next refresh.
void displayio_group_mark_dirty(displayio_group_t *self, const displayio_area_t *area);
// The union of the screen areas its layers were last drawn at; false when
// none was drawn.
bool displayio_group_get_previous_area(displayio_group_t *self, displayio_area_t *area);
