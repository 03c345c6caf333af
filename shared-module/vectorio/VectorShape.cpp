// The vector-shape layer: screen areas from the geometry and the transform,
// refresh areas (at most two rectangles), and compositing.
//
// Compositing has two implementations that must give the same pixels: the
// general one asks the geometry about every pixel; the fast one, for
// transforms that keep rows as rows, asks for whole spans of a row at a
// time. A shape's colour is one colour index, so it is shaded once per call
// unless the shader dithers (which depends on the pixel's position).
#include "shared-bindings/vectorio/VectorShape.h"

#include "py/runtime.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-module/displayio/compose.h"

// Places a shape's geometry on the display, tracks what has to be redrawn and writes its pixels
// into a masked buffer. The geometry is reached only through the functions in ishape; screen_area
// maps its box to the screen and screen_to_shape maps pixels back. Changes to location, transform,
// shader or visibility end in set_dirty, which keeps the old and the new area until finish_refresh
// clears them; get_refresh_areas links them into the caller's list. fill_area picks the row or the
// pixel path, and both work from one fill_job_t.
bool vectorio_general_only = false;

static vectorio_vector_shape_t *layer_of(vx_obj_t self) {
    return VX_OBJ_TO_PTR<vectorio_vector_shape_t>(self);
}

// With no transform set, the shared null transform stands in, so callers need no null check.
static const displayio_buffer_transform_t *transform_of(const vectorio_vector_shape_t *self) {
    return self->absolute_transform != nullptr ? self->absolute_transform : &displayio_null_transform;
}

// The shape's screen area under its transform.
static void screen_area(vectorio_vector_shape_t *self, displayio_area_t *out) {
    // dx and dy multiply the layer's location but not its box, which is only mirrored or swapped.
    // Without transpose, t->x 100, dx -1, self->x 10 and a box from 0 to 20 give ox 90; mirroring
    // makes the ends 1 and -19 and ox 89, so the sorted screen area runs from 70 to 90.
    vectorio_box_t a;
    self->ishape.get_area(self->ishape.shape, &a);
    const displayio_buffer_transform_t *t = transform_of(self);
    int64_t ox, oy;
    if (t->transpose_xy) {
        ox = (int64_t)t->x + (int64_t)t->dx * self->y;
        oy = (int64_t)t->y + (int64_t)t->dy * self->x;
        if (t->dx <= 0) {
            // Under transpose the shape's y runs along the screen's x, so dx mirrors y here,
            // before the axes are swapped below.
            a.y1 = 1 - a.y1;
            a.y2 = 1 - a.y2;
            ox--;
        }
        if (t->dy <= 0) {
            a.x1 = 1 - a.x1;
            a.x2 = 1 - a.x2;
            oy--;
        }
        int32_t s = a.x1;
        a.x1 = a.y1;
        a.y1 = s;
        s = a.x2;
        a.x2 = a.y2;
        a.y2 = s;
    } else {
        ox = (int64_t)t->x + (int64_t)t->dx * self->x;
        oy = (int64_t)t->y + (int64_t)t->dy * self->y;
        if (t->dx <= 0) {
            // The 1 added here and the ox-- cancel out, so an end at x lands on ox - x as computed
            // before the decrement.
            a.x1 = 1 - a.x1;
            a.x2 = 1 - a.x2;
            ox--;
        }
        if (t->dy <= 0) {
            a.y1 = 1 - a.y1;
            a.y2 = 1 - a.y2;
            oy--;
        }
    }
    // Mirroring reverses the order of the ends, so they are sorted again. The sums stay in 64 bits
    // until the clamp.
    int64_t x1 = a.x1 < a.x2 ? a.x1 : a.x2, x2 = a.x1 < a.x2 ? a.x2 : a.x1;
    int64_t y1 = a.y1 < a.y2 ? a.y1 : a.y2, y2 = a.y1 < a.y2 ? a.y2 : a.y1;
    out->x1 = displayio_area_clamp(x1 + ox);
    out->x2 = displayio_area_clamp(x2 + ox);
    out->y1 = displayio_area_clamp(y1 + oy);
    out->y2 = displayio_area_clamp(y2 + oy);
}

static int32_t clamp_coord(int64_t v) {
    // Keeps far coordinates within 32 bits. fill_rows takes a value at the limit as a sign that
    // neighbouring pixels may have been clamped to the same coordinate.
    return v < -VECTORIO_COORD_LIMIT ? -VECTORIO_COORD_LIMIT : v > VECTORIO_COORD_LIMIT ? VECTORIO_COORD_LIMIT
                                                                                          : (int32_t)v;
}

// Display pixel to shape coordinates.
static void screen_to_shape(const vectorio_vector_shape_t *self, int32_t px, int32_t py, int32_t *sx,
                            int32_t *sy) {
    // Must stay the reverse of screen_area. With t->x 100, dx -1 and self->x 10, pixel 89 gives -1
    // and then 0, and pixel 70 gives -20 and then 19, which are the first and last columns of a
    // box from 0 to 20.
    const displayio_buffer_transform_t *t = transform_of(self);
    int64_t x, y;
    if (t->transpose_xy) {
        x = (int64_t)py - t->y - (int64_t)t->dy * self->x;
        y = (int64_t)px - t->x - (int64_t)t->dx * self->y;
        if (t->dx <= 0) {
            y = -y - 1;
        }
        if (t->dy <= 0) {
            x = -x - 1;
        }
    } else {
        x = (int64_t)px - t->x - (int64_t)t->dx * self->x;
        y = (int64_t)py - t->y - (int64_t)t->dy * self->y;
        if (t->dx <= 0) {
            x = -x - 1;
        }
        if (t->dy <= 0) {
            y = -y - 1;
        }
    }
    *sx = clamp_coord(x);
    *sy = clamp_coord(y);
}

void common_hal_vectorio_vector_shape_construct(vectorio_vector_shape_t *self, vectorio_ishape_t ishape,
                                                vx_obj_t pixel_shader, int32_t x, int32_t y) {
    self->ishape = ishape;
    self->pixel_shader = pixel_shader;
    self->x = (int16_t)x;
    self->y = (int16_t)y;
    self->absolute_transform = nullptr;
    self->ephemeral_dirty_area = {0, 0, 0, 0, nullptr};
    self->hidden = false;
    self->in_group = false;
    // Reads ishape, location and transform, so these have to be set first.
    screen_area(self, &self->current_area);
    self->current_area.next = nullptr;
    // Starts dirty, so the first refresh reports the shape.
    self->current_area_dirty = true;
}

void common_hal_vectorio_vector_shape_set_dirty(vx_obj_t self_in) {
    vectorio_vector_shape_t *self = layer_of(self_in);
    displayio_area_t now;
    screen_area(self, &now);
    // The old area must join the ephemeral one before it is overwritten, or the place the shape
    // left would not be redrawn. Moves add up until finish_refresh: a shape going from 0-10 to
    // 20-30 to 40-50 leaves 0-30 as ephemeral and 40-50 as current.
    if (!displayio_area_equal(&now, &self->current_area)) {
        displayio_area_union(&self->ephemeral_dirty_area, &self->current_area, &self->ephemeral_dirty_area);
        displayio_area_copy(&now, &self->current_area);
    }
    // Set even when the area is the same, since the outline, colour or visibility within it may
    // have changed.
    self->current_area_dirty = true;
}

void vectorio_vector_shape_event(vx_obj_t self) {
    common_hal_vectorio_vector_shape_set_dirty(self);
}

bool common_hal_vectorio_vector_shape_contains(vectorio_vector_shape_t *self, int16_t x, int16_t y) {
    int32_t sx, sy;
    // The point is a display position: it goes back through the whole transform before the
    // geometry is asked.
    screen_to_shape(self, x, y, &sx, &sy);
    return self->ishape.get_pixel(self->ishape.shape, sx, sy) != 0;
}

int16_t common_hal_vectorio_vector_shape_get_x(vectorio_vector_shape_t *self) {
    return self->x;
}

void common_hal_vectorio_vector_shape_set_x(vectorio_vector_shape_t *self, int16_t x) {
    // An unchanged value returns early, so it causes no redraw.
    if (self->x == x) {
        return;
    }
    self->x = x;
    common_hal_vectorio_vector_shape_set_dirty(VX_OBJ_FROM_PTR(self));
}

int16_t common_hal_vectorio_vector_shape_get_y(vectorio_vector_shape_t *self) {
    return self->y;
}

void common_hal_vectorio_vector_shape_set_y(vectorio_vector_shape_t *self, int16_t y) {
    if (self->y == y) {
        return;
    }
    self->y = y;
    common_hal_vectorio_vector_shape_set_dirty(VX_OBJ_FROM_PTR(self));
}

void common_hal_vectorio_vector_shape_set_location(vectorio_vector_shape_t *self, int16_t x, int16_t y) {
    if (self->x == x && self->y == y) {
        return;
    }
    // Both coordinates change before the one set_dirty call; setting them separately would add the
    // place in between to the ephemeral area.
    self->x = x;
    self->y = y;
    common_hal_vectorio_vector_shape_set_dirty(VX_OBJ_FROM_PTR(self));
}

bool common_hal_vectorio_vector_shape_get_hidden(vectorio_vector_shape_t *self) {
    return self->hidden;
}

void common_hal_vectorio_vector_shape_set_hidden(vectorio_vector_shape_t *self, bool hidden) {
    // The area does not depend on this flag, so the refresh still covers the shape's place while
    // fill_area draws nothing there.
    self->hidden = hidden;
    common_hal_vectorio_vector_shape_set_dirty(VX_OBJ_FROM_PTR(self));
}

vx_obj_t common_hal_vectorio_vector_shape_get_pixel_shader(vectorio_vector_shape_t *self) {
    return self->pixel_shader;
}

void common_hal_vectorio_vector_shape_set_pixel_shader(vectorio_vector_shape_t *self, vx_obj_t shader) {
    self->pixel_shader = shader;
    common_hal_vectorio_vector_shape_set_dirty(VX_OBJ_FROM_PTR(self));
}

void vectorio_vector_shape_update_transform(vx_obj_t self_in, const displayio_buffer_transform_t *transform) {
    vectorio_vector_shape_t *self = layer_of(self_in);
    // Only the pointer is kept, so the transform must outlive its use here. After its contents
    // change this has to be called again, as current_area is computed only in set_dirty.
    self->absolute_transform = transform;
    common_hal_vectorio_vector_shape_set_dirty(self_in);
}

bool vectorio_vector_shape_set_in_group(vx_obj_t self_in, bool in_group) {
    vectorio_vector_shape_t *self = layer_of(self_in);
    bool was = self->in_group;
    self->in_group = in_group;
    // The previous value is returned, so a caller can tell that the layer was already in a group.
    return was;
}

bool vectorio_vector_shape_get_dirty_area(vx_obj_t self_in, displayio_area_t *out) {
    vectorio_vector_shape_t *self = layer_of(self_in);
    // Covers both where the shape was and where it is now, whether or not current_area_dirty is
    // set.
    displayio_area_union(&self->ephemeral_dirty_area, &self->current_area, out);
    return true;
}

static bool shader_needs_refresh(vx_obj_t shader) {
    // Asks the shader itself, because current_area_dirty does not record changes inside it. A
    // shader of another type counts as unchanged.
    if (vx_obj_is_type(shader, &displayio_palette_type)) {
        return displayio_palette_needs_refresh(VX_OBJ_TO_PTR<displayio_palette_t>(shader));
    }
    if (vx_obj_is_type(shader, &displayio_colorconverter_type)) {
        return displayio_colorconverter_needs_refresh(VX_OBJ_TO_PTR<displayio_colorconverter_t>(shader));
    }
    return false;
}

displayio_area_t *vectorio_vector_shape_get_refresh_areas(vx_obj_t self_in, displayio_area_t *tail) {
    vectorio_vector_shape_t *self = layer_of(self_in);
    displayio_area_t *ephemeral = &self->ephemeral_dirty_area;
    displayio_area_t *current = &self->current_area;
    // The returned list is built from areas stored in this layer and put in front of tail. With
    // nothing to redraw, tail comes back as it was.
    if (!self->current_area_dirty && !shader_needs_refresh(self->pixel_shader)) {
        if (!displayio_area_empty(ephemeral)) {
            ephemeral->next = tail;
            return ephemeral;
        }
        return tail;
    }
    if (displayio_area_empty(ephemeral)) {
        // The shader alone may have led here. Setting the flag keeps finish_refresh from returning
        // early, so the shader's own refresh state is finished too.
        self->current_area_dirty = true;
        current->next = tail;
        return current;
    }
    // Merged when that wastes no more than the smaller rectangle.
    displayio_area_t overlap, u;
    uint32_t overlap_size = displayio_area_compute_overlap(ephemeral, current, &overlap) ? displayio_area_size(&overlap)
                                                                                       : 0;
    displayio_area_union(ephemeral, current, &u);
    uint32_t e = displayio_area_size(ephemeral), c = displayio_area_size(current);
    // Counts the pixels of the union that lie in neither rectangle. Two 10 by 10 squares set 20
    // apart in x have a union of 300 and a waste of 100, so they are merged; set 30 apart, the
    // union is 400 and the waste 200, so they stay separate.
    int64_t waste = (int64_t)overlap_size + displayio_area_size(&u) - e - c;
    if (waste > (int64_t)(e < c ? e : c)) {
        current->next = tail;
        ephemeral->next = current;
        return ephemeral;
    }
    // The union is kept in the ephemeral area, as the list needs storage that lasts beyond this
    // call. It contains the current area, which therefore needs no entry of its own.
    displayio_area_copy(&u, ephemeral);
    ephemeral->next = tail;
    return ephemeral;
}

void vectorio_vector_shape_finish_refresh(vx_obj_t self_in) {
    vectorio_vector_shape_t *self = layer_of(self_in);
    // A change in the shader alone does not stop here, because get_refresh_areas set the dirty
    // flag for it.
    if (displayio_area_empty(&self->ephemeral_dirty_area) && !self->current_area_dirty) {
        return;
    }
    self->ephemeral_dirty_area = {0, 0, 0, 0, nullptr};
    self->current_area.next = nullptr;
    self->current_area_dirty = false;
    if (vx_obj_is_type(self->pixel_shader, &displayio_palette_type)) {
        displayio_palette_finish_refresh(VX_OBJ_TO_PTR<displayio_palette_t>(self->pixel_shader));
    } else if (vx_obj_is_type(self->pixel_shader, &displayio_colorconverter_type)) {
        displayio_colorconverter_finish_refresh(VX_OBJ_TO_PTR<displayio_colorconverter_t>(self->pixel_shader));
    }
}

// ---- Compositing -------------------------------------------------------------

// Shades the colour index at a display pixel (output starts opaque).
static void shade(vectorio_vector_shape_t *self, const _displayio_colorspace_t *cs, uint32_t index, int32_t px,
                  int32_t py, displayio_output_pixel_t *out) {
    displayio_input_pixel_t in;
    in.pixel = index;
    in.x = (uint16_t)px;
    in.y = (uint16_t)py;
    in.tile = 0;
    in.tile_x = (uint16_t)px;
    in.tile_y = (uint16_t)py;
    out->pixel = 0;
    out->opaque = true;
    vx_obj_t shader = self->pixel_shader;
    if (vx_obj_is_type(shader, &displayio_palette_type)) {
        displayio_palette_get_color(VX_OBJ_TO_PTR<displayio_palette_t>(shader), cs, &in, out);
    } else if (vx_obj_is_type(shader, &displayio_colorconverter_type)) {
        displayio_colorconverter_convert(VX_OBJ_TO_PTR<displayio_colorconverter_t>(shader), cs, &in, out);
    } else {
        // Without a known shader the index itself is used as the pixel value.
        out->pixel = index;
    }
}

static bool shader_dithers(vx_obj_t shader, const _displayio_colorspace_t *cs) {
    // Dithering in either the colour space or the shader makes the colour depend on position,
    // which rules out shading once.
    if (cs->dither) {
        return true;
    }
    if (vx_obj_is_type(shader, &displayio_palette_type)) {
        return VX_OBJ_TO_PTR<displayio_palette_t>(shader)->dither;
    }
    if (vx_obj_is_type(shader, &displayio_colorconverter_type)) {
        return VX_OBJ_TO_PTR<displayio_colorconverter_t>(shader)->dither;
    }
    return false;
}

// What one fill_area call shares between its helpers. Mask and buffer offsets count pixels row by
// row from area's top left corner, with width pixels to a row. color is valid only for the index
// held beside it.
struct fill_job_t {
    vectorio_vector_shape_t *self;
    const _displayio_colorspace_t *cs;
    const displayio_area_t *area;
    uint32_t *mask;
    uint32_t *buffer;
    uint32_t width;
    bool constant;      // one colour for every pixel
    uint32_t index;     // the user's colour index
    displayio_output_pixel_t color;
};

// Shades and stores one pixel of the shape; false when it is not opaque.
static inline bool put_pixel(fill_job_t *j, int32_t px, int32_t py, uint32_t index) {
    // In an area 40 wide, the pixel 5 right and 2 down has offset 85, which is bit 21 of mask word
    // 2.
    int32_t offset = (py - j->area->y1) * (int32_t)j->width + (px - j->area->x1);
    uint32_t bit = 1u << (offset & 31);
    uint32_t *m = &j->mask[offset >> 5];
    // Already drawn by a layer in front, so it counts as covered and must not be overwritten.
    if (*m & bit) {
        return true;
    }
    displayio_output_pixel_t out;
    if (j->constant) {
        // Shaded once: the colour depends on nothing but the index.
        if (index != j->index) {
            shade(j->self, j->cs, index, px, py, &j->color);
            j->index = index;
        }
        out = j->color;
    } else {
        shade(j->self, j->cs, index, px, py, &out);
    }
    if (!out.opaque) {
        // The mask bit stays clear, so a layer behind can still draw this pixel.
        return false;
    }
    *m |= bit;
    if (j->cs->depth == 16) {
        reinterpret_cast<uint16_t *>(j->buffer)[offset] = (uint16_t)out.pixel;
    } else {
        displayio_compose_store(j->cs, j->width, j->buffer, offset, out.pixel);
    }
    return true;
}

// Stores a run of one row's pixels of one colour index, px from p1 up to
// p2, leaving those a layer in front already drew; false when the colour
// is not opaque. A constant colour is shaded once and the run is stored a
// mask word at a time where the mask allows.
static bool put_span(fill_job_t *j, int32_t p1, int32_t p2, int32_t py, uint32_t index) {
    if (!j->constant) {
        bool full = true;
        for (int32_t px = p1; px < p2; px++) {
            // put_pixel stands before the && so that it runs even after an earlier pixel returned
            // false.
            full = put_pixel(j, px, py, index) && full;
        }
        return full;
    }
    if (index != j->index) {
        shade(j->self, j->cs, index, p1, py, &j->color);
        j->index = index;
    }
    if (!j->color.opaque) {
        return false;
    }
    uint32_t pixel = j->color.pixel;
    int32_t o = (py - j->area->y1) * (int32_t)j->width + (p1 - j->area->x1);
    int32_t end = o + (p2 - p1);
    uint32_t *mask = j->mask;
    bool wide = j->cs->depth == 16;
    uint16_t *buf16 = reinterpret_cast<uint16_t *>(j->buffer);
    while (o < end) {
        uint32_t *m = &mask[o >> 5];
        // Whole words need an aligned offset and 32 pixels left. For offsets 30 to 100, 30 and 31
        // go singly, 32-63 and 64-95 as words, and 96-99 singly. A partly set word goes bit by
        // bit, to spare the pixels in front.
        if ((o & 31) == 0 && end - o >= 32 && (*m == 0xFFFFFFFFu || (*m == 0 && wide))) {
            // A whole mask word: all drawn in front, or none of it (16-bit).
            if (*m == 0) {
                *m = 0xFFFFFFFFu;
                for (int32_t k = 0; k < 32; k++) {
                    buf16[o + k] = (uint16_t)pixel;
                }
            }
            o += 32;
            continue;
        }
        uint32_t bit = 1u << (o & 31);
        if ((*m & bit) == 0) {
            *m |= bit;
            if (wide) {
                buf16[o] = (uint16_t)pixel;
            } else {
                displayio_compose_store(j->cs, j->width, j->buffer, o, pixel);
            }
        }
        o++;
    }
    return true;
}

static bool fill_general(fill_job_t *j, const displayio_area_t *overlap) {
    vectorio_vector_shape_t *self = j->self;
    bool full = true;
    for (int32_t py = overlap->y1; py < overlap->y2; py++) {
        for (int32_t px = overlap->x1; px < overlap->x2; px++) {
            int32_t offset = (py - j->area->y1) * (int32_t)j->width + (px - j->area->x1);
            // Tested before the geometry, which saves the costlier lookup for pixels that are
            // already covered.
            if (j->mask[offset >> 5] & (1u << (offset & 31))) {
                continue;
            }
            int32_t sx, sy;
            screen_to_shape(self, px, py, &sx, &sy);
            uint32_t c = self->ishape.get_pixel(self->ishape.shape, sx, sy);
            // Outside the outline nothing is drawn, so layers behind are still needed.
            if (c == 0) {
                full = false;
                continue;
            }
            full = put_pixel(j, px, py, c - 1) && full;
        }
    }
    return full;
}

#define VECTORIO_MAX_SPANS 64

// Rows of the display are rows of the shape: each asks the geometry for the
// spans it covers.
static bool fill_rows(fill_job_t *j, const displayio_area_t *overlap) {
    vectorio_vector_shape_t *self = j->self;
    bool full = true;
    int32_t spans[2 * VECTORIO_MAX_SPANS];
    uint32_t index = 0;
    bool have_index = false;
    for (int32_t py = overlap->y1; py < overlap->y2; py++) {
        // Shape x of the row's first and last display pixels.
        int32_t sy, sa, sb, unused;
        screen_to_shape(self, overlap->x1, py, &sa, &sy);
        // overlap->x2 is exclusive, hence the - 1. The overlap is not empty, so the row has at
        // least one pixel.
        screen_to_shape(self, overlap->x2 - 1, py, &sb, &unused);
        bool reversed = sb < sa;
        int32_t lo = reversed ? sb : sa, hi = reversed ? sa : sb;
        // At the limit, shape x may no longer move one step per pixel, and the span arithmetic
        // below depends on that step.
        bool clamped = lo <= -VECTORIO_COORD_LIMIT || hi >= VECTORIO_COORD_LIMIT;
        int32_t n = clamped ? -1 : self->ishape.get_spans(self->ishape.shape, sy, lo, hi + 1, spans, VECTORIO_MAX_SPANS);
        // Reached when coordinates were clamped or the geometry gave up, as the polygon does when
        // it has too many crossings or spans. Only this row takes the slow path.
        if (n < 0) {
            displayio_area_t row = {overlap->x1, (int16_t)py, overlap->x2, (int16_t)(py + 1), nullptr};
            full = fill_general(j, &row) && full;
            continue;
        }
        int32_t covered = 0;
        for (int32_t k = 0; k < n; k++) {
            int32_t s1 = spans[2 * k], s2 = spans[2 * k + 1];
            covered += s2 - s1;
            // Back to display x: sa is at overlap->x1, one step per pixel.
            int32_t p1 = reversed ? overlap->x1 + (sa - (s2 - 1)) : overlap->x1 + (s1 - sa);
            // In a mirrored row the last shape column comes first: with overlap->x1 70 and sa 19,
            // the span 5 to 8 starts at 70 + (19 - 7) = 82 and ends before 85.
            int32_t p2 = p1 + (s2 - s1);
            // Every pixel of a span is inside: the shape's one colour index,
            // asked once.
            if (!have_index) {
                // s1 lies inside the shape, so get_pixel is not 0 here and taking off the 1 cannot
                // wrap.
                index = self->ishape.get_pixel(self->ishape.shape, s1, sy) - 1;
                have_index = true;
            }
            full = put_span(j, p1, p2, py, index) && full;
        }
        // The row is full only if the span lengths add up to its pixel count, which relies on
        // spans that do not overlap.
        if (covered != hi - lo + 1) {
            full = false;
        }
    }
    return full;
}

bool vectorio_vector_shape_fill_area(vx_obj_t self_in, const _displayio_colorspace_t *colorspace,
                                     const displayio_area_t *area, uint32_t *mask, uint32_t *buffer) {
    vectorio_vector_shape_t *self = layer_of(self_in);
    displayio_area_t overlap;
    // Drawing is limited to current_area, so that area must be up to date before this call. A
    // hidden layer returns false because it covers nothing.
    if (self->hidden || !displayio_area_compute_overlap(area, &self->current_area, &overlap)) {
        return false;
    }
    fill_job_t j;
    j.self = self;
    j.cs = colorspace;
    j.area = area;
    j.mask = mask;
    j.buffer = buffer;
    j.width = displayio_area_width(area);
    j.constant = !shader_dithers(self->pixel_shader, colorspace);
    // Colour indices fit in 16 bits, so this matches none of them and the first pixel or span gets
    // shaded.
    j.index = 0xFFFFFFFFu;
    const displayio_buffer_transform_t *t = transform_of(self);
    // Under transpose a display row is a column of the shape, which get_spans cannot answer.
    // Geometry without get_spans also takes the pixel path.
    bool rows = !vectorio_general_only && !t->transpose_xy && self->ishape.get_spans != nullptr;
    bool full = rows ? fill_rows(&j, &overlap) : fill_general(&j, &overlap);
    // True tells the caller that nothing behind can show through, so the shape must cover all of
    // area and not just the overlap.
    return full && displayio_area_equal(&overlap, area);
}
