// Rectangles of display pixels: dirty-area tracking and clipping everywhere
// in the display system. A rectangle covers x1 <= x < x2, y1 <= y < y2 and
// is empty when x1 == x2 or y1 == y2; `next` chains rectangles into lists.
#pragma once

#include <cstdint>

struct displayio_area_t {
    int16_t x1;
    int16_t y1;
    int16_t x2;
    int16_t y2;
    displayio_area_t *next;
};

void displayio_area_copy(const displayio_area_t *src, displayio_area_t *dst);
void displayio_area_shift(displayio_area_t *area, int16_t dx, int16_t dy);
void displayio_area_canon(displayio_area_t *area);
void displayio_area_union(const displayio_area_t *a, const displayio_area_t *b, displayio_area_t *u);
bool displayio_area_compute_overlap(const displayio_area_t *a, const displayio_area_t *b, displayio_area_t *overlap);
void displayio_area_transform_within(bool mirror_x, bool mirror_y, bool transpose_xy, const displayio_area_t *original,
                                     const displayio_area_t *whole, displayio_area_t *transformed);

inline bool displayio_area_empty(const displayio_area_t *a) {
    return a->x1 == a->x2 || a->y1 == a->y2;
}
inline uint16_t displayio_area_width(const displayio_area_t *a) {
    return (uint16_t)(a->x2 - a->x1);
}
inline uint16_t displayio_area_height(const displayio_area_t *a) {
    return (uint16_t)(a->y2 - a->y1);
}
inline uint32_t displayio_area_size(const displayio_area_t *a) {
    return (uint32_t)displayio_area_width(a) * displayio_area_height(a);
}
inline bool displayio_area_equal(const displayio_area_t *a, const displayio_area_t *b) {
    return a->x1 == b->x1 && a->y1 == b->y1 && a->x2 == b->x2 && a->y2 == b->y2;
}
// True when `inner` lies entirely inside `outer`.
inline bool displayio_area_contains(const displayio_area_t *outer, const displayio_area_t *inner) {
    return inner->x1 >= outer->x1 && inner->x2 <= outer->x2 && inner->y1 >= outer->y1 && inner->y2 <= outer->y2;
}
// A 32-bit coordinate limited to the rectangle's 16-bit range.
inline int16_t displayio_area_clamp(int64_t v) {
    return v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : (int16_t)v;
}
