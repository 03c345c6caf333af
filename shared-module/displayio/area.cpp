// Rectangle arithmetic for dirty areas and clipping.
#include "shared-module/displayio/area.h"

void displayio_area_copy(const displayio_area_t *src, displayio_area_t *dst) {
    dst->x1 = src->x1;
    dst->y1 = src->y1;
    dst->x2 = src->x2;
    dst->y2 = src->y2;
}

void displayio_area_shift(displayio_area_t *area, int16_t dx, int16_t dy) {
    area->x1 = (int16_t)(area->x1 + dx);
    area->x2 = (int16_t)(area->x2 + dx);
    area->y1 = (int16_t)(area->y1 + dy);
    area->y2 = (int16_t)(area->y2 + dy);
}

void displayio_area_canon(displayio_area_t *area) {
    if (area->x2 < area->x1) {
        int16_t t = area->x1;
        area->x1 = area->x2;
        area->x2 = t;
    }
    if (area->y2 < area->y1) {
        int16_t t = area->y1;
        area->y1 = area->y2;
        area->y2 = t;
    }
}

// The bounding box of two rectangles; an empty one counts for nothing. u may
// be a or b.
void displayio_area_union(const displayio_area_t *a, const displayio_area_t *b, displayio_area_t *u) {
    if (displayio_area_empty(a)) {
        displayio_area_copy(b, u);
        return;
    }
    if (displayio_area_empty(b)) {
        displayio_area_copy(a, u);
        return;
    }
    int16_t x1 = a->x1 < b->x1 ? a->x1 : b->x1;
    int16_t y1 = a->y1 < b->y1 ? a->y1 : b->y1;
    int16_t x2 = a->x2 > b->x2 ? a->x2 : b->x2;
    int16_t y2 = a->y2 > b->y2 ? a->y2 : b->y2;
    u->x1 = x1;
    u->y1 = y1;
    u->x2 = x2;
    u->y2 = y2;
}

// The intersection; false when it is empty. When the x ranges do not meet
// the y fields of `overlap` are left as they were.
bool displayio_area_compute_overlap(const displayio_area_t *a, const displayio_area_t *b, displayio_area_t *overlap) {
    overlap->x1 = a->x1 > b->x1 ? a->x1 : b->x1;
    overlap->x2 = a->x2 < b->x2 ? a->x2 : b->x2;
    if (overlap->x1 >= overlap->x2) {
        return false;
    }
    overlap->y1 = a->y1 > b->y1 ? a->y1 : b->y1;
    overlap->y2 = a->y2 < b->y2 ? a->y2 : b->y2;
    return overlap->y1 < overlap->y2;
}

// Mirrors `original` inside `whole` along the chosen axes, then optionally
// exchanges its axes about whole's top-left corner.
void displayio_area_transform_within(bool mirror_x, bool mirror_y, bool transpose_xy, const displayio_area_t *original,
                                     const displayio_area_t *whole, displayio_area_t *transformed) {
    if (mirror_x) {
        transformed->x1 = (int16_t)(whole->x1 + whole->x2 - original->x2);
        transformed->x2 = (int16_t)(whole->x1 + whole->x2 - original->x1);
    } else {
        transformed->x1 = original->x1;
        transformed->x2 = original->x2;
    }
    if (mirror_y) {
        transformed->y1 = (int16_t)(whole->y1 + whole->y2 - original->y2);
        transformed->y2 = (int16_t)(whole->y1 + whole->y2 - original->y1);
    } else {
        transformed->y1 = original->y1;
        transformed->y2 = original->y2;
    }
    if (transpose_xy) {
        int16_t y1 = transformed->y1;
        int16_t y2 = transformed->y2;
        transformed->y1 = (int16_t)(transformed->x1 + whole->y1 - whole->x1);
        transformed->y2 = (int16_t)(transformed->x2 + whole->y1 - whole->x1);
        transformed->x1 = (int16_t)(y1 + whole->x1 - whole->y1);
        transformed->x2 = (int16_t)(y2 + whole->x1 - whole->y1);
    }
}
