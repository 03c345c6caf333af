// Circles: the box, the pixel test and the row spans.
#include "shared-bindings/vectorio/Circle.h"

#include "py/runtime.h"

static vectorio_circle_t *circle_of(vx_obj_t o) {
    return VX_OBJ_TO_PTR<vectorio_circle_t>(o);
}

static void notify(vectorio_circle_t *self) {
    if (self->on_dirty.obj != VX_OBJ_NULL) {
        self->on_dirty.event(self->on_dirty.obj);
    }
}

void common_hal_vectorio_circle_construct(vectorio_circle_t *self, uint16_t radius, uint16_t color_index) {
    self->radius = radius;
    self->color_index = (uint32_t)color_index + 1;
    self->on_dirty.obj = VX_OBJ_NULL;
    self->on_dirty.event = nullptr;
}

void common_hal_vectorio_circle_set_on_dirty(vectorio_circle_t *self, vectorio_event_t on_dirty) {
    if (self->on_dirty.obj != VX_OBJ_NULL) {
        vx_raise_TypeError(VX_ERROR_TEXT("can only have one parent"));
    }
    self->on_dirty = on_dirty;
}

void common_hal_vectorio_circle_get_area(vx_obj_t shape, vectorio_box_t *out) {
    int32_t r = circle_of(shape)->radius;
    out->x1 = -r - 1;
    out->y1 = -r - 1;
    out->x2 = r + 1;
    out->y2 = r + 1;
}

uint32_t common_hal_vectorio_circle_get_pixel(vx_obj_t shape, int32_t x, int32_t y) {
    vectorio_circle_t *self = circle_of(shape);
    int64_t r = self->radius;
    int64_t ax = x < 0 ? -(int64_t)x : x, ay = y < 0 ? -(int64_t)y : y;
    if (r >= ax + ay || (r >= ax && r >= ay && r * r >= ax * ax + ay * ay)) {
        return self->color_index;
    }
    return 0;
}

// The largest a with a * a <= v.
static int64_t isqrt(int64_t v) {
    int64_t a = 0, bit = (int64_t)1 << 32;
    while (bit > v) {
        bit >>= 2;
    }
    while (bit != 0) {
        if (v >= a + bit) {
            v -= a + bit;
            a = (a >> 1) + bit;
        } else {
            a >>= 1;
        }
        bit >>= 2;
    }
    return a;
}

// Row y holds -w .. w, w the largest |x| passing the pixel test.
int32_t common_hal_vectorio_circle_get_spans(vx_obj_t shape, int32_t y, int32_t x1, int32_t x2, int32_t *out,
                                             int32_t max) {
    int64_t r = circle_of(shape)->radius;
    int64_t ay = y < 0 ? -(int64_t)y : y;
    if (ay > r || max < 1) {
        return 0;
    }
    int64_t w = r - ay;
    int64_t s = isqrt(r * r - ay * ay);
    w = s > w ? s : w;
    int64_t a = -w > x1 ? -w : x1, b = w + 1 < x2 ? w + 1 : x2;
    if (a >= b) {
        return 0;
    }
    out[0] = (int32_t)a;
    out[1] = (int32_t)b;
    return 1;
}

uint16_t common_hal_vectorio_circle_get_radius(vectorio_circle_t *self) {
    return self->radius;
}

void common_hal_vectorio_circle_set_radius(vectorio_circle_t *self, uint16_t radius) {
    self->radius = radius;
    notify(self);
}

uint16_t common_hal_vectorio_circle_get_color_index(vectorio_circle_t *self) {
    return (uint16_t)(self->color_index - 1);
}

void common_hal_vectorio_circle_set_color_index(vectorio_circle_t *self, uint16_t color_index) {
    self->color_index = (uint32_t)color_index + 1;
    notify(self);
}
