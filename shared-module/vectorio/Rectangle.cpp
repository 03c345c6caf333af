// Rectangles: the box, the pixel test and the row spans.
#include "shared-bindings/vectorio/Rectangle.h"

#include "py/runtime.h"

// Answers for a rectangle that starts at the shape's origin: its box, whether a point lies inside,
// and which part of a row it covers. All three answers come from the same width and height with
// the far edges exclusive, so they agree with one another. The setters store the new value first
// and then run the on_dirty event, if one is attached.
static vectorio_rectangle_t *rectangle_of(vx_obj_t o) {
    return VX_OBJ_TO_PTR<vectorio_rectangle_t>(o);
}

static void notify(vectorio_rectangle_t *self) {
    if (self->on_dirty.obj != VX_OBJ_NULL) {
        self->on_dirty.event(self->on_dirty.obj);
    }
}

void common_hal_vectorio_rectangle_construct(vectorio_rectangle_t *self, uint16_t width, uint16_t height,
                                             uint16_t color_index) {
    self->width = width;
    self->height = height;
    // Stored one higher, so that colour index 0 stays distinct from the 0 get_pixel returns
    // outside; 65535 becomes 65536, which needs the wider field.
    self->color_index = (uint32_t)color_index + 1;
    self->on_dirty.obj = VX_OBJ_NULL;
    self->on_dirty.event = nullptr;
}

void common_hal_vectorio_rectangle_set_on_dirty(vectorio_rectangle_t *self, vectorio_event_t on_dirty) {
    // A non-null obj marks the shape as taken, so a second parent cannot replace the first one's
    // event.
    if (self->on_dirty.obj != VX_OBJ_NULL) {
        vx_raise_TypeError(VX_ERROR_TEXT("can only have one parent"));
    }
    self->on_dirty = on_dirty;
}

void common_hal_vectorio_rectangle_get_area(vx_obj_t shape, vectorio_box_t *out) {
    vectorio_rectangle_t *self = rectangle_of(shape);
    out->x1 = 0;
    out->y1 = 0;
    out->x2 = self->width;
    out->y2 = self->height;
}

uint32_t common_hal_vectorio_rectangle_get_pixel(vx_obj_t shape, int32_t x, int32_t y) {
    vectorio_rectangle_t *self = rectangle_of(shape);
    if (x >= 0 && x < self->width && y >= 0 && y < self->height) {
        return self->color_index;
    }
    return 0;
}

int32_t common_hal_vectorio_rectangle_get_spans(vx_obj_t shape, int32_t y, int32_t x1, int32_t x2, int32_t *out,
                                                int32_t max) {
    vectorio_rectangle_t *self = rectangle_of(shape);
    if (y < 0 || y >= self->height || max < 1) {
        return 0;
    }
    // Clips the range to the rectangle: with width 10, -3 to 5 gives 0 to 5, while 12 to 20 gives
    // 12 to 10, which is empty.
    int32_t a = x1 > 0 ? x1 : 0, b = x2 < self->width ? x2 : self->width;
    if (a >= b) {
        return 0;
    }
    out[0] = a;
    out[1] = b;
    return 1;
}

uint16_t common_hal_vectorio_rectangle_get_width(vectorio_rectangle_t *self) {
    return self->width;
}

void common_hal_vectorio_rectangle_set_width(vectorio_rectangle_t *self, uint16_t width) {
    // Stored before the event runs, so a listener that asks for the box gets the new width.
    self->width = width;
    notify(self);
}

uint16_t common_hal_vectorio_rectangle_get_height(vectorio_rectangle_t *self) {
    return self->height;
}

void common_hal_vectorio_rectangle_set_height(vectorio_rectangle_t *self, uint16_t height) {
    self->height = height;
    notify(self);
}

uint16_t common_hal_vectorio_rectangle_get_color_index(vectorio_rectangle_t *self) {
    return (uint16_t)(self->color_index - 1);
}

void common_hal_vectorio_rectangle_set_color_index(vectorio_rectangle_t *self, uint16_t color_index) {
    self->color_index = (uint32_t)color_index + 1;
    notify(self);
}
