// What the vector shapes share: the change listener a geometry notifies,
// and the geometry operations the shape layer calls.
#pragma once

#include "py/obj.h"

// A geometry's one listener: event(obj) marks the layer dirty.
struct vectorio_event_t {
    vx_obj_t obj;
    void (*event)(vx_obj_t obj);
};

// A rectangle of shape-local coordinates (x2, y2 exclusive), 32 bits wide:
// a circle's box reaches one past the 16-bit range.
struct vectorio_box_t {
    int32_t x1, y1, x2, y2;
};

// The geometry's box; its pixel test (the stored colour index, or 0 for
// outside); and the spans of one row, y in shape coordinates, within
// [x1, x2): pairs of (start, end) written to out (at most max pairs), in
// order. A negative count means the row is not computed this way and the
// pixel test is to be used.
typedef void (*vectorio_get_area_fun)(vx_obj_t shape, vectorio_box_t *out);
typedef uint32_t (*vectorio_get_pixel_fun)(vx_obj_t shape, int32_t x, int32_t y);
typedef int32_t (*vectorio_get_spans_fun)(vx_obj_t shape, int32_t y, int32_t x1, int32_t x2, int32_t *out,
                                          int32_t max);

// Shape coordinates are kept within this range: every shape lies well
// inside it, so a point clamped to it is inside exactly when it was.
#define VECTORIO_COORD_LIMIT (1 << 20)
