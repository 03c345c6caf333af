// The layer every vector shape owns: position, visibility, shader, change
// tracking, and compositing through the geometry's pixel test.
#pragma once

#include "py/obj.h"
#include "shared-bindings/vectorio/__init__.h"
#include "shared-module/vectorio/__init__.h"

struct vectorio_ishape_t {
    vx_obj_t shape;
    vectorio_get_area_fun get_area;
    vectorio_get_pixel_fun get_pixel;
    vectorio_get_spans_fun get_spans;
};

struct vectorio_vector_shape_t {
    vx_obj_base_t base;
    vectorio_ishape_t ishape;
    vx_obj_t pixel_shader;  // Palette or ColorConverter
    int16_t x;
    int16_t y;
    const displayio_buffer_transform_t *absolute_transform;  // the neutral transform when in no group
    displayio_area_t ephemeral_dirty_area;  // drawn before, no longer covered, still to repaint
    displayio_area_t current_area;          // covered now
    bool current_area_dirty;
    bool hidden;
    bool in_group;
};

extern const vx_obj_type_t vectorio_vector_shape_type;
extern const vectorio_draw_protocol_impl_t vectorio_vector_shape_draw_protocol_impl;

// Set by the tests: every shape is composited through its pixel test.
extern bool vectorio_general_only;

bool vectorio_vector_shape_fill_area(vx_obj_t self, const _displayio_colorspace_t *colorspace,
                                     const displayio_area_t *area, uint32_t *mask, uint32_t *buffer);
bool vectorio_vector_shape_get_dirty_area(vx_obj_t self, displayio_area_t *out);
void vectorio_vector_shape_update_transform(vx_obj_t self, const displayio_buffer_transform_t *transform);
void vectorio_vector_shape_finish_refresh(vx_obj_t self);
displayio_area_t *vectorio_vector_shape_get_refresh_areas(vx_obj_t self, displayio_area_t *tail);
bool vectorio_vector_shape_set_in_group(vx_obj_t self, bool in_group);
// The listener geometries call: recomputes the area and marks the layer.
void vectorio_vector_shape_event(vx_obj_t self);
