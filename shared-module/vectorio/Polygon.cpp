// Polygons: the points, the box, the winding-number pixel test and the row
// spans it gives.
#include "shared-bindings/vectorio/Polygon.h"

#include "py/argcheck.h"
#include "py/runtime.h"

static vectorio_polygon_t *polygon_of(vx_obj_t o) {
    return VX_OBJ_TO_PTR<vectorio_polygon_t>(o);
}

static void notify(vectorio_polygon_t *self) {
    if (self->on_dirty.obj != VX_OBJ_NULL) {
        self->on_dirty.event(self->on_dirty.obj);
    }
}

// Replaces the points from a list of (x, y) tuples. While they are read the
// polygon has none, so a bad item leaves it empty rather than half made.
static void clobber_points_list(vectorio_polygon_t *self, vx_obj_t points) {
    size_t n;
    vx_obj_t *items;
    vx_obj_get_array(points, &n, &items);
    if (n < 3) {
        vx_raise_TypeError(VX_ERROR_TEXT("Polygon needs at least 3 points"));
    }
    vx_arg_validate_length_max(n, 32767, VX_QSTR_points);
    int16_t *storage = static_cast<int16_t *>(m_realloc(self->points_list, n * 2 * sizeof(int16_t)));
    self->points_list = nullptr;
    self->len = 0;
    for (size_t i = 0; i < n; i++) {
        vx_obj_t point = vx_arg_validate_type(items[i], &vx_type_tuple, VX_QSTR_point);
        size_t plen;
        vx_obj_t *xy;
        vx_obj_get_array(point, &plen, &xy);
        vx_arg_validate_length(plen, 2, VX_QSTR_point);
        storage[2 * i] = (int16_t)vx_arg_validate_int_range(vx_obj_get_int(xy[0]), -32768, 32767, VX_QSTR_x);
        storage[2 * i + 1] = (int16_t)vx_arg_validate_int_range(vx_obj_get_int(xy[1]), -32768, 32767, VX_QSTR_y);
    }
    self->points_list = storage;
    self->len = (uint16_t)(2 * n);
}

void common_hal_vectorio_polygon_construct(vectorio_polygon_t *self, vx_obj_t points, uint16_t color_index) {
    self->points_list = nullptr;
    self->len = 0;
    self->on_dirty.obj = VX_OBJ_NULL;
    self->on_dirty.event = nullptr;
    self->color_index = (uint32_t)color_index + 1;
    clobber_points_list(self, points);
}

void common_hal_vectorio_polygon_set_on_dirty(vectorio_polygon_t *self, vectorio_event_t on_dirty) {
    if (self->on_dirty.obj != VX_OBJ_NULL) {
        vx_raise_TypeError(VX_ERROR_TEXT("can only have one parent"));
    }
    self->on_dirty = on_dirty;
}

vx_obj_t common_hal_vectorio_polygon_get_points(vectorio_polygon_t *self) {
    size_t n = self->len / 2;
    vx_obj_t list = vx_obj_new_list(n, nullptr);
    vx_obj_list_t *l = VX_OBJ_TO_PTR<vx_obj_list_t>(list);
    for (size_t i = 0; i < n; i++) {
        vx_obj_t xy[2] = {VX_OBJ_NEW_SMALL_INT(self->points_list[2 * i]),
                          VX_OBJ_NEW_SMALL_INT(self->points_list[2 * i + 1])};
        l->items[i] = vx_obj_new_tuple(2, xy);
    }
    return list;
}

void common_hal_vectorio_polygon_set_points(vectorio_polygon_t *self, vx_obj_t points) {
    clobber_points_list(self, points);
    notify(self);
}

void common_hal_vectorio_polygon_get_area(vx_obj_t shape, vectorio_box_t *out) {
    vectorio_polygon_t *self = polygon_of(shape);
    out->x1 = 32767;
    out->y1 = 32767;
    out->x2 = -32768;
    out->y2 = -32768;
    for (uint16_t i = 0; i + 1 < self->len; i += 2) {
        int32_t x = self->points_list[i], y = self->points_list[i + 1];
        out->x1 = x < out->x1 ? x : out->x1;
        out->y1 = y < out->y1 ? y : out->y1;
        out->x2 = x > out->x2 ? x : out->x2;
        out->y2 = y > out->y2 ? y : out->y2;
    }
    if (self->len == 0) {
        out->x1 = out->y1 = out->x2 = out->y2 = 0;
    }
}

// Winding number of the closed outline around (x, y); inside when not 0.
uint32_t common_hal_vectorio_polygon_get_pixel(vx_obj_t shape, int32_t x, int32_t y) {
    vectorio_polygon_t *self = polygon_of(shape);
    uint32_t n = self->len;
    if (n == 0) {
        return 0;
    }
    // Every edge of the closed outline once (the sum does not depend on
    // the order), from the last point to the first, then on in order; the
    // side of the point is worked out only for edges that cross its row.
    const int16_t *p = self->points_list;
    int32_t x1 = p[n - 2], y1 = p[n - 1];
    int32_t winding = 0;
    for (uint32_t i = 0; i < n; i += 2) {
        int32_t x2 = p[i], y2 = p[i + 1];
        if (y1 <= y) {
            if (y2 > y && (int64_t)(x2 - x1) * (y - y1) - (int64_t)(x - x1) * (y2 - y1) > 0) {
                winding++;
            }
        } else if (y2 <= y && (int64_t)(x2 - x1) * (y - y1) - (int64_t)(x - x1) * (y2 - y1) < 0) {
            winding--;
        }
        x1 = x2;
        y1 = y2;
    }
    return winding != 0 ? self->color_index : 0;
}

static int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The row's spans from the same rule: an edge that crosses the row counts
// for every x up to a threshold (up +1 where left > 0, down -1 where
// left < 0), so the winding number is constant between thresholds.
int32_t common_hal_vectorio_polygon_get_spans(vx_obj_t shape, int32_t y, int32_t x1, int32_t x2, int32_t *out,
                                              int32_t max) {
    vectorio_polygon_t *self = polygon_of(shape);
    uint32_t n = self->len;
    if (n == 0) {
        return 0;
    }
    // Thresholds and their counts, at most one per edge.
    const uint32_t cap = 64;
    int32_t t[cap];
    int8_t c[cap];
    uint32_t m = 0;
    const int16_t *p = self->points_list;
    int64_t ax = p[0], ay = p[1];
    for (uint32_t i = 2; i <= n + 1; i += 2) {
        int64_t bx = p[i % n], by = p[(i + 1) % n];
        int64_t num = (bx - ax) * (y - ay);
        int64_t threshold = 0;
        int8_t count = 0;
        if (ay <= y && by > y) {
            threshold = ax + floor_div(num - 1, by - ay);
            count = 1;
        } else if (ay > y && by <= y) {
            threshold = ax + floor_div(-num - 1, ay - by);
            count = -1;
        }
        if (count != 0) {
            if (m == cap) {
                return -1;
            }
            threshold = threshold < INT32_MIN / 2 ? INT32_MIN / 2 : threshold > INT32_MAX / 2 ? INT32_MAX / 2 : threshold;
            // Insertion keeps the thresholds in ascending order.
            uint32_t k = m++;
            while (k > 0 && t[k - 1] > threshold) {
                t[k] = t[k - 1];
                c[k] = c[k - 1];
                k--;
            }
            t[k] = (int32_t)threshold;
            c[k] = count;
        }
        ax = bx;
        ay = by;
    }
    // For x <= t[0] every crossing counts: a closed outline sums to 0 there.
    int32_t total = 0;
    for (uint32_t k = 0; k < m; k++) {
        total += c[k];
    }
    int32_t spans = 0;
    int32_t winding = total;
    int32_t start = INT32_MIN;  // of the run where winding != 0 (INT32_MIN: none open)
    auto emit = [&](int32_t a, int32_t b) -> bool {
        a = a > x1 ? a : x1;
        b = b < x2 ? b : x2;
        if (a >= b) {
            return true;
        }
        if (spans > 0 && out[2 * spans - 1] == a) {
            out[2 * spans - 1] = b;
            return true;
        }
        if (spans == max) {
            return false;
        }
        out[2 * spans] = a;
        out[2 * spans + 1] = b;
        spans++;
        return true;
    };
    if (winding != 0) {
        start = x1;
    }
    for (uint32_t k = 0; k < m; k++) {
        // x > t[k]: crossing k no longer counts.
        winding -= c[k];
        int32_t edge = t[k] + 1;
        if (start != INT32_MIN && winding == 0) {
            if (!emit(start, edge)) {
                return -1;
            }
            start = INT32_MIN;
        } else if (start == INT32_MIN && winding != 0) {
            start = edge;
        }
    }
    if (start != INT32_MIN && !emit(start, x2)) {
        return -1;
    }
    return spans;
}

uint16_t common_hal_vectorio_polygon_get_color_index(vectorio_polygon_t *self) {
    return (uint16_t)(self->color_index - 1);
}

void common_hal_vectorio_polygon_set_color_index(vectorio_polygon_t *self, uint16_t color_index) {
    self->color_index = (uint32_t)color_index + 1;
    notify(self);
}
