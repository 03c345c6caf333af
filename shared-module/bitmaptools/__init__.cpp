// The bitmap tools: drawing, copying and conversion over whole bitmaps.
//
// Rows of 8, 16 and 32-bit values are filled and copied directly; values of
// fewer bits go through the packed-pixel writer. Both kinds are tested
// against the same reference.
#include "shared-bindings/bitmaptools/__init__.h"

#include <cmath>
#include <cstring>

#include "py/gc.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-module/bitmaptools/pixels.h"
#include "supervisor/shared/serial.h"

// Draws, fills, copies, blends, rotates and dithers pixels in displayio bitmaps. Each common_hal
// function first refuses a read-only destination, then works out which pixels to write. It reports
// the touched rectangle through bitmaptools_mark, some before writing and some afterwards, once
// the extent is known. Rectangles are half-open, so code that tracks inclusive extremes adds 1
// before marking. The shared helpers fill_row and line write pixels without marking, which lets a
// polygon or flood fill report one box for many runs. Functions that allocate a work buffer free
// it themselves before returning or raising.
const bitmaptools_dither_algorithm_info_t bitmaptools_dither_algorithms[2] = {
    {4, 2, 32, {{2, 0, 32}, {-1, 1, 32}, {0, 1, 32}, {0, 2, 32}}},
    {3, 1, 112, {{-1, 1, 48}, {0, 1, 80}, {1, 1, 16}, {0, 0, 0}}},
};

// Callers run this before they allocate or write anything, so the raise leaves the bitmap as it
// was and no buffer to release.
void bitmaptools_check_writable(displayio_bitmap_t *b) {
    if (b->read_only) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("Read-only"));
    }
}

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536 and
// turn a far right edge into a left one.
static int16_t clamp16(int64_t v) {
    return v < -32768 ? -32768 : v > 32767 ? 32767 : (int16_t)v;
}

// x2 and y2 are exclusive. Callers may pass coordinates well outside the bitmap, which are only
// limited here to what the area's 16-bit fields can hold.
void bitmaptools_mark(displayio_bitmap_t *b, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    displayio_area_t a = {clamp16(x1), clamp16(y1), clamp16(x2), clamp16(y2), nullptr};
    displayio_bitmap_set_dirty_area(b, &a);
}

VX_ALWAYS_INLINE static uint32_t get(const displayio_bitmap_t *b, int32_t x, int32_t y) {
    return displayio_bitmap_read(b, (uint32_t)x, (uint32_t)y);
}

// Values x1 <= x < x2 of row y (inside the bitmap) set to v.
static void fill_row(displayio_bitmap_t *b, int32_t y, int32_t x1, int32_t x2, uint32_t v) {
    // The stride counts 32-bit words, not bytes, so it is added to the word pointer before any
    // cast to a narrower type.
    uint32_t *row = b->data + (size_t)b->stride * (uint32_t)y;
    switch (b->bits_per_value) {
        case 8:
            memset(reinterpret_cast<uint8_t *>(row) + x1, (int)(v & 0xff), (size_t)(x2 - x1));
            return;
        case 16: {
            uint16_t *p = reinterpret_cast<uint16_t *>(row);
            for (int32_t x = x1; x < x2; x++) {
                p[x] = (uint16_t)v;
            }
            return;
        }
        case 32:
            for (int32_t x = x1; x < x2; x++) {
                row[x] = v;
            }
            return;
        default:
            // Several of these narrow values share one word, so they can't be written through a
            // plain typed pointer.
            for (int32_t x = x1; x < x2; x++) {
                bitmaptools_store(b, (uint32_t)x, (uint32_t)y, v);
            }
            return;
    }
}

// The corners may come in either order and may lie outside the bitmap. With a width of 8, x1 = 10
// and x2 = -3 are swapped to -3..10 and then clipped to 0..8. Equal corners on an axis fill
// nothing, because the second one is exclusive.
void common_hal_bitmaptools_fill_region(displayio_bitmap_t *dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                        uint32_t value) {
    bitmaptools_check_writable(dest);
    if (x2 < x1) {
        int32_t t = x1;
        x1 = x2;
        x2 = t;
    }
    if (y2 < y1) {
        int32_t t = y1;
        y1 = y2;
        y2 = t;
    }
    bitmaptools_mark(dest, x1, y1, x2, y2);
    x1 = x1 < 0 ? 0 : x1;
    y1 = y1 < 0 ? 0 : y1;
    x2 = x2 > dest->width ? dest->width : x2;
    y2 = y2 > dest->height ? dest->height : y2;
    for (int32_t y = y1; y < y2; y++) {
        // A region wholly to one side leaves x1 past x2 after clipping, for example 20 and 8. In
        // fill_row the negative length would become a huge size for memset.
        if (x1 < x2) {
            fill_row(dest, y, x1, x2, value);
        }
    }
}

// A line's pixels, both ends included, without marking.
static void line(displayio_bitmap_t *b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t value) {
    // Vertical and horizontal lines are clipped up front, so a long line costs no more than its
    // visible part.
    if (x1 == x2) {
        int32_t lo = y1 < y2 ? y1 : y2, hi = y1 < y2 ? y2 : y1;
        lo = lo < 0 ? 0 : lo;
        hi = hi > b->height - 1 ? b->height - 1 : hi;
        // The unsigned comparison rejects a negative column as well as one past the right edge.
        if ((uint32_t)x1 < b->width) {
            for (int32_t y = lo; y <= hi; y++) {
                bitmaptools_store(b, (uint32_t)x1, (uint32_t)y, value);
            }
        }
        return;
    }
    if (y1 == y2) {
        int32_t lo = x1 < x2 ? x1 : x2, hi = x1 < x2 ? x2 : x1;
        lo = lo < 0 ? 0 : lo;
        hi = hi > b->width - 1 ? b->width - 1 : hi;
        // lo ends up above hi when the line lies wholly left or right of the bitmap. fill_row
        // takes an exclusive end, hence hi + 1.
        if ((uint32_t)y1 < b->height && lo <= hi) {
            fill_row(b, y1, lo, hi + 1, value);
        }
        return;
    }
    int32_t dx = x2 > x1 ? x2 - x1 : x1 - x2;
    int32_t dy = y2 > y1 ? y2 - y1 : y1 - y2;
    bool steep = dy > dx;
    // Along the longer axis from its lower end.
    if (steep ? y1 > y2 : x1 > x2) {
        // Both ends are swapped together, so a sloping line covers the same pixels whichever end
        // the caller names first.
        int32_t t = x1;
        x1 = x2;
        x2 = t;
        t = y1;
        y1 = y2;
        y2 = t;
    }
    int32_t major = steep ? dy : dx, minor = steep ? dx : dy;
    // Taken after the swap, since the direction along the shorter axis depends on which end the
    // walk now starts from.
    int32_t step = steep ? (x2 > x1 ? 1 : -1) : (y2 > y1 ? 1 : -1);
    // Integer line stepping: err drops by minor for each pixel, and m moves when it goes below
    // zero. Starting at half of major centres the steps. From (0, 0) to (4, 2), major is 4, minor
    // is 2 and err starts at 2, which gives y = 0, 0, 1, 1, 2 for x = 0 to 4.
    int32_t err = major / 2;
    int32_t m = steep ? x1 : y1;
    // The walk covers the full length without clipping, so points outside the bitmap reach
    // bitmaptools_put as they are.
    for (int32_t i = 0; i <= major; i++) {
        if (steep) {
            bitmaptools_put(b, m, y1 + i, value);
        } else {
            bitmaptools_put(b, x1 + i, m, value);
        }
        err -= minor;
        if (err < 0) {
            m += step;
            err += major;
        }
    }
}

void common_hal_bitmaptools_draw_line(displayio_bitmap_t *dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                      uint32_t value) {
    bitmaptools_check_writable(dest);
    // Both ends of the line are drawn, so the exclusive corner is one past the larger coordinate
    // on each axis.
    bitmaptools_mark(dest, x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, (x1 > x2 ? x1 : x2) + 1, (y1 > y2 ? y1 : y2) + 1);
    line(dest, x1, y1, x2, y2, value);
}

void common_hal_bitmaptools_draw_circle(displayio_bitmap_t *dest, int32_t x, int32_t y, int32_t radius,
                                        uint32_t value) {
    bitmaptools_check_writable(dest);
    // The centre is limited to 0..width and 0..height, so a centre outside moves the circle
    // instead of cutting it: (-10, 5) is drawn as if it were (0, 5).
    int32_t cx = x < 0 ? 0 : x > dest->width ? dest->width : x;
    int32_t cy = y < 0 ? 0 : y > dest->height ? dest->height : y;
    // The far edges are drawn too: they are marked.
    bitmaptools_mark(dest, cx - radius, cy - radius, cx + radius + 1, cy + radius + 1);
    // The centre now lies within the bitmap or on its edge, so no pixel is farther from it than
    // width + height. Leaving here also avoids walking a huge radius for nothing.
    if (radius > dest->width + dest->height) {
        return;  // every point of it lies outside the bitmap
    }
    // One eighth of the circle is walked with i rising and r falling until they cross, and the
    // eight puts mirror it. The sign of d decides whether r shrinks. For radius 3, d starts at -3
    // and the offsets (i, r) are (0, 3), (1, 3) and (2, 2). Radius 0 gives a single pixel, and a
    // negative radius gives none.
    int32_t r = radius, i = 0, d = 3 - 2 * radius;
    while (r >= i) {
        bitmaptools_put(dest, cx + i, cy + r, value);
        bitmaptools_put(dest, cx - i, cy + r, value);
        bitmaptools_put(dest, cx + i, cy - r, value);
        bitmaptools_put(dest, cx - i, cy - r, value);
        bitmaptools_put(dest, cx + r, cy + i, value);
        bitmaptools_put(dest, cx - r, cy + i, value);
        bitmaptools_put(dest, cx + r, cy - i, value);
        bitmaptools_put(dest, cx - r, cy - i, value);
        if (d > 0) {
            d += 4 * (i - r) + 10;
            r--;
        } else {
            d += 4 * i + 6;
        }
        i++;
    }
}

// Reads the elements as signed, so vertices may have negative coordinates. Sizes other than 1 and
// 2 are read as 32-bit.
static int32_t element(const void *p, size_t elem_size, size_t i) {
    switch (elem_size) {
        case 1:
            return static_cast<const int8_t *>(p)[i];
        case 2:
            return static_cast<const int16_t *>(p)[i];
        default:
            return static_cast<const int32_t *>(p)[i];
    }
}

void common_hal_bitmaptools_draw_polygon(displayio_bitmap_t *dest, const void *xs, const void *ys, size_t points,
                                         size_t elem_size, uint32_t value, bool close) {
    bitmaptools_check_writable(dest);
    // Without this return the extremes below would keep their starting values and an inverted box
    // would be marked.
    if (points == 0) {
        return;
    }
    // The box of all vertices also encloses every edge between them, so one mark covers the whole
    // outline and line need not mark.
    int32_t x1 = INT32_MAX, y1 = INT32_MAX, x2 = INT32_MIN, y2 = INT32_MIN;
    for (size_t i = 0; i < points; i++) {
        int32_t x = element(xs, elem_size, i), y = element(ys, elem_size, i);
        x1 = x < x1 ? x : x1;
        y1 = y < y1 ? y : y1;
        x2 = x > x2 ? x : x2;
        y2 = y > y2 ? y : y2;
    }
    bitmaptools_mark(dest, x1, y1, x2 + 1, y2 + 1);
    // Draws an edge from each vertex to the next. A single point has no edges, so this loop and
    // the closing step both draw nothing for it.
    for (size_t i = 0; i + 1 < points; i++) {
        line(dest, element(xs, elem_size, i), element(ys, elem_size, i), element(xs, elem_size, i + 1),
             element(ys, elem_size, i + 1), value);
    }
    // Joins the last vertex back to the first. With two points this retraces the edge already
    // drawn.
    if (close && points > 1) {
        line(dest, element(xs, elem_size, points - 1), element(ys, elem_size, points - 1), element(xs, elem_size, 0),
             element(ys, elem_size, 0), value);
    }
}

// ---- Flood fill ------------------------------------------------------------------
//
// Scanline fill: each popped seed grows into the whole run of its row, which
// is filled at once; the rows above and below are scanned along the run for
// runs still to fill, one seed each. Every pixel is written once and read a
// few times, and the pending seeds (four bytes each) are kept in one block
// that grows as needed.

struct fill_stack_t {
    int16_t *items;  // x, y pairs
    // Counted in seeds, not in int16_t values: seed n sits at items[2 * n] and items[2 * n + 1].
    size_t len;
    // Also in seeds, so the block takes cap * 2 * sizeof(int16_t) bytes. It must start above zero,
    // because push_seed grows it by doubling.
    size_t cap;
};

// Doubles the block when it is full: 64 seeds in 256 bytes become 128 seeds in 512. The block may
// move, so items has to be read again through s after a push.
static void push_seed(fill_stack_t *s, int32_t x, int32_t y) {
    if (s->len == s->cap) {
        size_t cap = s->cap * 2;
        int16_t *items = static_cast<int16_t *>(m_realloc_maybe(s->items, cap * 2 * sizeof(int16_t), true));
        // The old block is still held when growing fails. It is freed here because the raise does
        // not return to the caller that would otherwise free it.
        if (items == nullptr) {
            m_free(s->items);
            s->items = nullptr;
            vx_raise_MemoryError();
        }
        s->items = items;
        s->cap = cap;
    }
    s->items[2 * s->len] = (int16_t)x;
    s->items[2 * s->len + 1] = (int16_t)y;
    s->len++;
}

// Seeds for the runs of `old` values in row y within [x1, x2].
static void scan_row(displayio_bitmap_t *b, fill_stack_t *s, int32_t y, int32_t x1, int32_t x2, uint32_t old) {
    // As unsigned, row -1 becomes a very large number, so one test covers the rows above the top
    // and below the bottom.
    if ((uint32_t)y >= b->height) {
        return;
    }
    bool in_run = false;
    // Only the first pixel of each run is pushed. With x1 = 2, x2 = 7 and old values at 2, 3 and
    // 6, the seeds are 2 and 6. A run may reach beyond the span on either side, which the popped
    // seed finds when it grows both ways.
    for (int32_t x = x1; x <= x2; x++) {
        bool match = get(b, x, y) == old;
        if (match && !in_run) {
            push_seed(s, x, y);
        }
        in_run = match;
    }
}

// The start must lie inside the bitmap. If `replaced` is given and the start pixel holds another
// value, the first seed is dropped and nothing is written or marked.
void common_hal_bitmaptools_boundary_fill(displayio_bitmap_t *dest, int32_t x, int32_t y, uint32_t fill,
                                          bool replaced_none, uint32_t replaced) {
    bitmaptools_check_writable(dest);
    uint32_t old = replaced_none ? get(dest, x, y) : replaced;
    // Progress depends on filled pixels no longer matching old. With equal values they would match
    // again and the loop would keep adding seeds.
    if (old == fill) {
        return;
    }
    fill_stack_t s;
    s.cap = 64;
    s.len = 0;
    s.items = static_cast<int16_t *>(m_malloc_without_collect(s.cap * 2 * sizeof(int16_t)));
    push_seed(&s, x, y);
    int32_t bx1 = INT32_MAX, by1 = INT32_MAX, bx2 = INT32_MIN, by2 = INT32_MIN;
    while (s.len > 0) {
        s.len--;
        int32_t sx = s.items[2 * s.len], sy = s.items[2 * s.len + 1];
        // The same run can be seeded from more than one neighbouring run, so a seed may already be
        // filled by the time it is popped.
        if (get(dest, sx, sy) != old) {
            continue;
        }
        int32_t l = sx, r = sx;
        while (l > 0 && get(dest, l - 1, sy) == old) {
            l--;
        }
        while (r + 1 < dest->width && get(dest, r + 1, sy) == old) {
            r++;
        }
        fill_row(dest, sy, l, r + 1, fill);
        // These bounds are inclusive and grow with each run, so only rows and columns the fill
        // reached are marked.
        bx1 = l < bx1 ? l : bx1;
        bx2 = r > bx2 ? r : bx2;
        by1 = sy < by1 ? sy : by1;
        by2 = sy > by2 ? sy : by2;
        scan_row(dest, &s, sy - 1, l, r, old);
        scan_row(dest, &s, sy + 1, l, r, old);
        // Called once per run, so background work and the interrupt check get a turn during a
        // large fill.
        background_callback_run_all();
        if (vx_hal_is_interrupted()) {
            // A break and not a return, so the seed block is still freed and the part already
            // filled is still marked.
            break;  // left filled so far; the interrupt is raised next
        }
    }
    m_free(s.items);
    // False only when no run was filled, since the first run sets all four bounds.
    if (bx1 <= bx2) {
        bitmaptools_mark(dest, bx1, by1, bx2 + 1, by2 + 1);
    }
}

void common_hal_bitmaptools_replace_color(displayio_bitmap_t *dest, uint32_t old_color, uint32_t new_color) {
    bitmaptools_check_writable(dest);
    // The pixels would keep their values, so returning saves the scan and leaves nothing marked.
    if (old_color == new_color) {
        return;
    }
    int32_t x1 = INT32_MAX, y1 = INT32_MAX, x2 = INT32_MIN, y2 = INT32_MIN;
    for (int32_t y = 0; y < dest->height; y++) {
        for (int32_t x = 0; x < dest->width; x++) {
            if (get(dest, x, y) == old_color) {
                bitmaptools_store(dest, (uint32_t)x, (uint32_t)y, new_color);
                x1 = x < x1 ? x : x1;
                y1 = y < y1 ? y : y1;
                x2 = x > x2 ? x : x2;
                y2 = y > y2 ? y : y2;
            }
        }
    }
    // x1 is still INT32_MAX when nothing matched. Otherwise the box is the smallest one holding
    // all the changed pixels.
    if (x1 <= x2) {
        bitmaptools_mark(dest, x1, y1, x2 + 1, y2 + 1);
    }
}

// ---- Copies ------------------------------------------------------------------------

void common_hal_bitmaptools_blit(displayio_bitmap_t *dest, displayio_bitmap_t *source, int32_t x, int32_t y,
                                 int32_t x1, int32_t y1, int32_t x2, int32_t y2, bitmaptools_skip_t skip_source,
                                 bitmaptools_skip_t skip_dest) {
    bitmaptools_check_writable(dest);
    int32_t w = x2 - x1, h = y2 - y1;
    // The full target rectangle is marked, whatever clipping or the skip values later leave out.
    bitmaptools_mark(dest, x, y, x + w, y + h);
    // The part of the destination rectangle inside the destination.
    int32_t cx1 = x < 0 ? 0 : x, cy1 = y < 0 ? 0 : y;
    int32_t cx2 = x + w > dest->width ? dest->width : x + w;
    int32_t cy2 = y + h > dest->height ? dest->height : y + h;
    if (cx1 >= cx2 || cy1 >= cy2) {
        return;
    }
    // Clipping is done in destination coordinates and the offset carries it over to the source.
    // With x = -2, x1 = 5 and x2 = 10, the destination columns are 0..3, ox is 7 and the source
    // columns are 7..10.
    int32_t ox = x1 - x, oy = y1 - y;  // source = destination + offset
    uint32_t bpv = dest->bits_per_value;
    // Needs equal value sizes and no skip tests, since bytes are moved unseen. Values narrower
    // than a byte are left out because a row segment may start in the middle of one.
    if (skip_source.none && skip_dest.none && bpv >= 8 && source->bits_per_value == bpv) {
        // Whole rows at once; memmove is right for overlapping rows, and
        // the row order keeps rows not yet read intact.
        size_t bytes = bpv / 8;
        // Set when the source rows lie above their targets; the copy then runs from the last row
        // up. Moving rows 0..2 to 1..3, row 3 receives row 2 before row 2 is overwritten by row 1.
        bool down = oy < 0;
        for (int32_t i = 0; i < cy2 - cy1; i++) {
            int32_t dy = down ? cy2 - 1 - i : cy1 + i;
            uint8_t *d = reinterpret_cast<uint8_t *>(dest->data + (size_t)dest->stride * (uint32_t)dy);
            const uint8_t *s = reinterpret_cast<const uint8_t *>(source->data + (size_t)source->stride *
                                                                                     (uint32_t)(dy + oy));
            memmove(d + bytes * (size_t)cx1, s + bytes * (size_t)(cx1 + ox), bytes * (size_t)(cx2 - cx1));
        }
        return;
    }
    // Backwards along an axis on which the destination lies after the
    // source: an overlapping copy within one bitmap reads each source pixel
    // before it is overwritten.
    bool back_x = x1 < x, back_y = y1 < y;
    for (int32_t j = 0; j < cy2 - cy1; j++) {
        int32_t dy = back_y ? cy2 - 1 - j : cy1 + j;
        for (int32_t i = 0; i < cx2 - cx1; i++) {
            int32_t dx = back_x ? cx2 - 1 - i : cx1 + i;
            uint32_t v = get(source, dx + ox, dy + oy);
            if (!skip_source.none && v == skip_source.value) {
                continue;
            }
            // Here the destination's current value decides: pixels that hold skip_dest are
            // protected from being overwritten.
            if (!skip_dest.none && get(dest, dx, dy) == skip_dest.value) {
                continue;
            }
            bitmaptools_store(dest, (uint32_t)dx, (uint32_t)dy, v);
        }
    }
}

void common_hal_bitmaptools_arrayblit(displayio_bitmap_t *dest, const void *data, size_t elem_size, int32_t x1,
                                      int32_t y1, int32_t x2, int32_t y2, bool skip_none, int64_t skip_index) {
    bitmaptools_check_writable(dest);
    bitmaptools_mark(dest, x1, y1, x2, y2);
    size_t i = 0;
    for (int32_t y = y1; y < y2; y++) {
        // i advances in the loop header together with x, so a skipped element is still consumed
        // and later pixels stay aligned with the data.
        for (int32_t x = x1; x < x2; x++, i++) {
            int64_t v;
            switch (elem_size) {
                case 1:
                    v = static_cast<const uint8_t *>(data)[i];
                    break;
                case 2:
                    v = static_cast<const uint16_t *>(data)[i];
                    break;
                default:
                    // Four-byte elements are read as signed, unlike the narrower ones: the bits
                    // 0xFFFFFFFF compare with skip_index as -1.
                    v = static_cast<const int32_t *>(data)[i];
                    break;
            }
            if (!skip_none && v == skip_index) {
                continue;
            }
            // Cut to the destination's value range only after the skip test, which therefore sees
            // the whole element.
            bitmaptools_store(dest, (uint32_t)x, (uint32_t)y, (uint32_t)v & dest->bitmask);
        }
    }
}

// Exchanges the two low bytes and drops the rest: 0x1234 becomes 0x3412.
static uint32_t swap16(uint32_t v) {
    return ((v & 0xff) << 8) | ((v >> 8) & 0xff);
}

void common_hal_bitmaptools_readinto(displayio_bitmap_t *dest, vx_obj_t file, int bits_per_pixel, int element_size,
                                     bool reverse_pixels_in_element, bool swap_bytes_in_element, bool reverse_rows) {
    bitmaptools_check_writable(dest);
    vx_get_stream_raise(file, VX_STREAM_OP_READ);
    uint32_t width = dest->width;
    // Rounds a row up to whole elements, since each row in the stream starts on a new one. At 1
    // bit per pixel with 4-byte elements, width 10 gives (10 + 31) / 32 = 1 element and width 33
    // gives 2.
    size_t elements = ((size_t)bits_per_pixel * width + 8u * element_size - 1) / (8u * element_size);
    size_t row_bytes = elements * (size_t)element_size;
    uint8_t *row = static_cast<uint8_t *>(m_malloc_without_collect(row_bytes + 4));
    uint32_t mask = dest->bitmask;
    for (uint32_t r = 0; r < dest->height; r++) {
        // With reverse_rows the first row read goes to the bottom of the bitmap, as suits formats
        // stored bottom-up, such as most BMP files.
        uint32_t y = reverse_rows ? dest->height - 1 - r : r;
        int error = 0;
        vx_uint_t got = vx_stream_read_exactly(file, row, row_bytes, &error);
        // A stream error and a stream that ends early are reported differently. The row buffer is
        // freed on both paths before raising, because the raise does not come back to the free at
        // the end.
        if (error != 0) {
            m_free(row);
            vx_raise_OSError(error);
        }
        if (got != row_bytes) {
            m_free(row);
            vx_raise_msg(&vx_type_EOFError, nullptr);
        }
        // Swapping is done on the whole row before pixels are picked out, so the decoding below
        // needs no knowledge of it. One-byte elements have nothing to swap.
        if (swap_bytes_in_element && element_size == 2) {
            for (size_t i = 0; i + 1 < row_bytes; i += 2) {
                uint8_t t = row[i];
                row[i] = row[i + 1];
                row[i + 1] = t;
            }
        } else if (swap_bytes_in_element && element_size == 4) {
            for (size_t i = 0; i + 3 < row_bytes; i += 4) {
                uint8_t a = row[i], b = row[i + 1];
                row[i] = row[i + 3];
                row[i + 1] = row[i + 2];
                row[i + 2] = b;
                row[i + 3] = a;
            }
        }
        for (uint32_t x = 0; x < width; x++) {
            uint32_t v;
            switch (bits_per_pixel) {
                case 1:
                case 2:
                case 4: {
                    uint32_t per_byte = 8 / (uint32_t)bits_per_pixel;
                    uint32_t k = x % per_byte;
                    // By default the leftmost pixel sits in the highest bits of its byte. At 2
                    // bits per pixel, x = 1 has k = 1 and a shift of (4 - 1 - 1) * 2 = 4; with the
                    // order reversed the shift is 2.
                    uint32_t shift = reverse_pixels_in_element ? k * (uint32_t)bits_per_pixel
                                                               : (per_byte - 1 - k) * (uint32_t)bits_per_pixel;
                    v = (row[x / per_byte] >> shift) & ((1u << bits_per_pixel) - 1);
                    break;
                }
                case 8:
                    v = row[x];
                    break;
                case 16: {
                    uint16_t e;
                    // Copies the bytes instead of casting the pointer, which avoids aliasing and
                    // alignment trouble. The value is taken in the processor's own byte order.
                    memcpy(&e, row + 2 * x, 2);
                    v = e;
                    break;
                }
                case 24:
                    // The first byte is the most significant: 11 22 33 in hexadecimal becomes
                    // 0x112233.
                    v = (uint32_t)row[3 * x] << 16 | (uint32_t)row[3 * x + 1] << 8 | row[3 * x + 2];
                    break;
                default: {
                    uint32_t e;
                    memcpy(&e, row + 4 * x, 4);
                    v = e;
                    break;
                }
            }
            bitmaptools_store(dest, x, y, v & mask);
        }
    }
    m_free(row);
    bitmaptools_mark(dest, 0, 0, dest->width, dest->height);
}

// ---- Rotate and zoom ---------------------------------------------------------------
//
// Destination pixel centres are mapped back into the source with the
// inverse rotation and scale, stepped in fixed point (24 fraction bits):
// exact integer steps along rows and columns, from constants computed once
// in double precision.

#define ROTOZOOM_ONE ((int64_t)1 << 24)

// Limited to what int64 holds (and 0 for not-a-number).
static int64_t to_int64(double v) {
    // Not-a-number is the only value unequal to itself. It would also pass both limit comparisons
    // below and reach the cast, whose result is then undefined.
    if (!(v == v)) {
        return 0;
    }
    // Less than half of the int64 range, so callers can add small margins to the result without
    // overflow.
    const double lim = 4.0e18;
    return v < -lim ? -(int64_t)4000000000000000000 : v > lim ? (int64_t)4000000000000000000 : (int64_t)v;
}

// Rounds to the nearest 1/2^24: 0.5 becomes 8388608.
static int64_t fixed(double v) {
    return to_int64(nearbyint(v * (double)ROTOZOOM_ONE));
}

void common_hal_bitmaptools_rotozoom(displayio_bitmap_t *dest, int32_t ox, int32_t oy, int32_t dest_clip0_x,
                                     int32_t dest_clip0_y, int32_t dest_clip1_x, int32_t dest_clip1_y,
                                     displayio_bitmap_t *source, int32_t px, int32_t py, int32_t source_clip0_x,
                                     int32_t source_clip0_y, int32_t source_clip1_x, int32_t source_clip1_y,
                                     float angle, float scale, bitmaptools_skip_t skip_index) {
    bitmaptools_check_writable(dest);
    double a = (double)angle, k = (double)scale;
    double c = cos(a), s = sin(a);
    // The source clip's corners on the destination: the box to scan, one
    // pixel wider all round than the corners reach.
    double min_x = 1e18, min_y = 1e18, max_x = -1e18, max_y = -1e18;
    const int32_t us[2] = {source_clip0_x, source_clip1_x}, vs[2] = {source_clip0_y, source_clip1_y};
    for (int i = 0; i < 2; i++) {
        for (int j = 0; j < 2; j++) {
            // Offsets are measured from (px, py), rotated, scaled and added to (ox, oy), so the
            // source point (px, py) lands on (ox, oy). At angle 0 and scale 2, with px = 0, ox =
            // 10 and source columns 0..8, X runs from 10 to 26.
            double du = us[i] - px, dv = vs[j] - py;
            double X = ox + (du * c - dv * s) * k;
            double Y = oy + (du * s + dv * c) * k;
            min_x = X < min_x ? X : min_x;
            max_x = X > max_x ? X : max_x;
            min_y = Y < min_y ? Y : min_y;
            max_y = Y > max_y ? Y : max_y;
        }
    }
    // The upper bounds are exclusive, so they get one more than the lower margin: corners at 10
    // and 26 give 9..28. Extra pixels do no harm, because the inner loop tests each source
    // position against the source clip.
    int64_t bx1 = to_int64(floor(min_x)) - 1, by1 = to_int64(floor(min_y)) - 1;
    int64_t bx2 = to_int64(ceil(max_x)) + 2, by2 = to_int64(ceil(max_y)) + 2;
    bx1 = bx1 < dest_clip0_x ? dest_clip0_x : bx1;
    by1 = by1 < dest_clip0_y ? dest_clip0_y : by1;
    bx2 = bx2 > dest_clip1_x ? dest_clip1_x : bx2;
    by2 = by2 > dest_clip1_y ? dest_clip1_y : by2;
    if (bx1 >= bx2 || by1 >= by2) {
        return;
    }
    // Source position of destination pixel centre (X, Y):
    //   u = px + ((X + 0.5 - ox) c + (Y + 0.5 - oy) s) / k
    //   v = py + ((Y + 0.5 - oy) c - (X + 0.5 - ox) s) / k
    int64_t du_dx = fixed(c / k), du_dy = fixed(s / k);
    int64_t dv_dx = fixed(-s / k), dv_dy = fixed(c / k);
    // From the clip's corner, whatever part of the clip the box is: every
    // pixel's position is the same sum of steps from there.
    double fx = (double)dest_clip0_x + 0.5 - ox, fy = (double)dest_clip0_y + 0.5 - oy;
    int64_t u0 = fixed(px + (fx * c + fy * s) / k);
    int64_t v0 = fixed(py + (fy * c - fx * s) / k);
    // Moves from the clip corner to the box corner in whole integer steps, giving the same sum as
    // walking there. Recomputing from doubles at the box corner could round differently and shift
    // the sampled pixels.
    int64_t row_u = u0 + (by1 - dest_clip0_y) * du_dy + (bx1 - dest_clip0_x) * du_dx;
    int64_t row_v = v0 + (by1 - dest_clip0_y) * dv_dy + (bx1 - dest_clip0_x) * dv_dx;
    for (int64_t y = by1; y < by2; y++) {
        int64_t u = row_u, v = row_v;
        for (int64_t x = bx1; x < bx2; x++) {
            // The shift rounds down for negative positions too: -0.25 becomes -1 and fails a clip
            // starting at 0, while a division would give 0 and let the pixel in.
            int64_t iu = u >> 24, iv = v >> 24;
            if (iu >= source_clip0_x && iu < source_clip1_x && iv >= source_clip0_y && iv < source_clip1_y) {
                uint32_t value = get(source, (int32_t)iu, (int32_t)iv);
                if (skip_index.none || value != skip_index.value) {
                    bitmaptools_store(dest, (uint32_t)x, (uint32_t)y, value);
                }
            }
            u += du_dx;
            v += dv_dx;
        }
        row_u += du_dy;
        row_v += dv_dy;
    }
    // Marks the whole scanned box, including pixels that were skipped or mapped outside the source
    // clip.
    bitmaptools_mark(dest, (int32_t)bx1, (int32_t)by1, (int32_t)bx2, (int32_t)by2);
}

// ---- Alpha blending --------------------------------------------------------------------

static int32_t div_trunc(int64_t a, int64_t b) {
    // C++ division rounds toward zero, so negative results from negative factors are cut the same
    // way as positive ones.
    return (int32_t)(a / b);
}

// One channel of two sources; v and d as the blend's formula has them.
static int32_t blend_both(int32_t s1, int32_t s2, int32_t f1, int32_t f2, bitmaptools_blendmode_t mode,
                          bool *ok) {
    // a and b are the channels weighted by factors in 1/256. In normal mode source 2 covers source
    // 1, and v is divided by the combined weight d. With f1 = f2 = 128, s1 = 200 and s2 = 100, v
    // is 12800 + 12800 = 25600, d is 192 and the result is 133. With f2 = 256 the result is s2
    // alone.
    int64_t a = (int64_t)f1 * s1, b = (int64_t)f2 * s2;
    int64_t v = mode == BITMAPTOOLS_BLENDMODE_SCREEN ? b + a - (a * b) / 65536 : b + ((256 - f2) * a) / 256;
    int64_t d = (int64_t)f1 + f2 - ((int64_t)f1 * f2) / 256;
    // Happens for instance when both factors are 0, and prevents a division by zero. The flag is
    // only ever cleared here, so one flag can serve all three channels of a pixel.
    if (d <= 0) {
        *ok = false;
        return 0;
    }
    return div_trunc(v, d);
}

static int32_t clamp255(int32_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

void common_hal_bitmaptools_alphablend(displayio_bitmap_t *dest, displayio_bitmap_t *source1,
                                       displayio_bitmap_t *source2, displayio_colorspace_t colorspace, float factor1,
                                       float factor2, bitmaptools_blendmode_t blendmode, bitmaptools_skip_t skip1,
                                       bitmaptools_skip_t skip2, displayio_bitmap_t *mask) {
    bitmaptools_check_writable(dest);
    // Factors become whole 1/256 units: 1.0 is 256 and 0.5 is 128.
    int32_t f1 = (int32_t)(factor1 * 256.0f);
    int32_t f2_all = (int32_t)(factor2 * 256.0f);
    bool l8 = colorspace == DISPLAYIO_COLORSPACE_L8;
    bool swapped = colorspace == DISPLAYIO_COLORSPACE_RGB565_SWAPPED || colorspace == DISPLAYIO_COLORSPACE_BGR565_SWAPPED;
    // The destination sets the size, and both sources and the mask are read at the same
    // coordinates, so they need to cover at least that area.
    for (int32_t y = 0; y < dest->height; y++) {
        for (int32_t x = 0; x < dest->width; x++) {
            uint32_t p1 = get(source1, x, y), p2 = get(source2, x, y);
            int32_t f2 = f2_all;
            bool use1 = skip1.none || p1 != skip1.value;
            bool use2 = skip2.none || p2 != skip2.value;
            if (mask != nullptr) {
                uint32_t m = get(mask, x, y);
                // The mask scales source 2's weight by m / 255, rounded. For f2 = 256, a mask of
                // 255 keeps 256 and 128 gives 129. A mask of 0 drops source 2 altogether, so
                // source 1 then takes the single-source path.
                f2 = (int32_t)(((int64_t)f2 * m + 127) / 255);
                use2 = use2 && m != 0;
            }
            // Neither source contributes, so the destination keeps its pixel.
            if (!use1 && !use2) {
                continue;
            }
            if (l8) {
                int32_t r;
                if (use1 && use2) {
                    bool ok = true;
                    r = blend_both((int32_t)p1, (int32_t)p2, f1, f2, blendmode, &ok);
                    r = ok ? clamp255(r) : 0;
                } else if (use1) {
                    // A lone source is still multiplied by its factor and not divided by a
                    // combined weight, so it darkens: 200 at factor 128 gives 100.
                    r = clamp255(div_trunc((int64_t)f1 * p1, 256));
                } else {
                    r = clamp255(div_trunc((int64_t)f2 * p2, 256));
                }
                bitmaptools_store(dest, (uint32_t)x, (uint32_t)y, (uint32_t)r);
                continue;
            }
            // Done after the skip tests, so skip values are compared in the bitmap's stored byte
            // order. The result is swapped back when stored.
            if (swapped) {
                p1 = swap16(p1);
                p2 = swap16(p2);
            }
            // Each 5 or 6-bit channel moves to the top of a byte with zeros below, so 0xFFFF gives
            // 248, 252, 248. All channels are blended alike and return to their own places, so the
            // BGR layouts need no separate case.
            int32_t c1[3] = {(int32_t)((p1 >> 8) & 0xF8), (int32_t)((p1 >> 3) & 0xFC), (int32_t)((p1 << 3) & 0xF8)};
            int32_t c2[3] = {(int32_t)((p2 >> 8) & 0xF8), (int32_t)((p2 >> 3) & 0xFC), (int32_t)((p2 << 3) & 0xF8)};
            int32_t out[3];
            bool ok = true;
            for (int ch = 0; ch < 3; ch++) {
                int32_t r;
                if (use1 && use2) {
                    r = blend_both(c1[ch], c2[ch], f1, f2, blendmode, &ok);
                } else if (use1) {
                    r = div_trunc((int64_t)f1 * c1[ch], 256);
                } else {
                    r = div_trunc((int64_t)f2 * c2[ch], 256);
                }
                // Limited to a byte, so that no channel spills into the next.
                out[ch] = clamp255(r);
            }
            // With no weight to divide by there is no colour to store, and the destination pixel
            // is left alone.
            if (!ok) {
                continue;
            }
            // Drops the low bits to pack 5, 6 and 5 bits again. The earlier limit to 255 is what
            // keeps each field within its width.
            uint32_t v = (uint32_t)(out[0] >> 3) << 11 | (uint32_t)(out[1] >> 2) << 5 | (uint32_t)(out[2] >> 3);
            bitmaptools_store(dest, (uint32_t)x, (uint32_t)y, swapped ? swap16(v) : v);
        }
    }
    bitmaptools_mark(dest, 0, 0, dest->width, dest->height);
}

// ---- Dithering ---------------------------------------------------------------------

static uint32_t luma_of(uint32_t v, displayio_colorspace_t cs) {
    if (cs == DISPLAYIO_COLORSPACE_L8) {
        return v & 0xff;
    }
    if (cs == DISPLAYIO_COLORSPACE_RGB565_SWAPPED || cs == DISPLAYIO_COLORSPACE_BGR565_SWAPPED) {
        v = swap16(v);
    }
    uint32_t r = (v >> 8) & 0xF8, g = (v >> 3) & 0xFC, b = (v << 3) & 0xF8;
    // In the BGR layouts the top field is blue, so the two outer channels trade places before the
    // weights are applied.
    if (cs == DISPLAYIO_COLORSPACE_BGR565 || cs == DISPLAYIO_COLORSPACE_BGR565_SWAPPED) {
        uint32_t t = r;
        r = b;
        b = t;
    }
    return (154 * g + 78 * r + 29 * b) >> 8;
}

void common_hal_bitmaptools_dither(displayio_bitmap_t *dest, displayio_bitmap_t *source,
                                   displayio_colorspace_t colorspace, bitmaptools_dither_algorithm_t algorithm) {
    bitmaptools_check_writable(dest);
    // The enum value is the table index, so the two must keep the same order.
    const bitmaptools_dither_algorithm_info_t *info = &bitmaptools_dither_algorithms[algorithm];
    int32_t w = dest->width, h = dest->height, mx = info->mx;
    // Pads each side by the largest reach, so error spread past an edge lands in unused cells and
    // no term needs a bounds test. With mx = 2 and width 10, a row has 14 cells and pixel 0 is at
    // index 2.
    size_t padded = (size_t)w + 2 * (size_t)mx;
    int32_t *rows = static_cast<int32_t *>(m_malloc_without_collect(3 * padded * sizeof(int32_t)));
    int32_t *row[3] = {rows, rows + padded, rows + 2 * padded};
    // Clears the whole buffer first, padding included, since the buffers are reused. Rows below
    // the bitmap stay zero and merely absorb the error sent to them.
    auto load = [&](int32_t *r, int32_t y) {
        memset(r, 0, padded * sizeof(int32_t));
        if (y < h) {
            for (int32_t x = 0; x < w; x++) {
                r[x + mx] = (int32_t)luma_of(get(source, x, y), colorspace);
            }
        }
    };
    // Three rows are enough because the table's terms reach at most two rows down.
    load(row[0], 0);
    load(row[1], 1);
    load(row[2], 2);
    for (int32_t y = 0; y < h; y++) {
        // Odd rows run right to left with the horizontal offsets mirrored, so error is always
        // pushed toward pixels not yet decided and does not drift to one side.
        bool reverse = y % 2 == 1;
        int32_t carry = 0;
        for (int32_t i = 0; i < w; i++) {
            int32_t x = reverse ? w - 1 - i : i;
            int32_t e = carry + row[0][x + mx];
            bool on = e > 127;
            // The error is what the black or white choice got wrong. For e = 100 the pixel is off
            // and err is 100; Floyd-Steinberg then carries 112 * 100 / 256 = 43 onward and adds
            // 18, 31 and 6 to the row below. For e = 200 err is -55.
            int32_t err = e - (on ? 255 : 0);
            // count stops before the zero filler entry in the shorter table row.
            for (int t = 0; t < info->count; t++) {
                int32_t dx = reverse ? -info->terms[t].dx : info->terms[t].dx;
                row[info->terms[t].dy][x + mx + dx] += info->terms[t].weight * err / 256;
            }
            carry = info->dl * err / 256;
            // The row is kept in its buffer: the written value replaces it.
            row[0][x + mx] = on ? 1 : 0;
        }
        for (int32_t x = 0; x < w; x++) {
            bool on = row[0][x + mx] != 0;
            // 16-bit destinations get full white or 0; other depths get 1 or 0. Rows y to y + 2
            // were loaded before this write and row y + 3 is not yet written, so dithering a
            // bitmap onto itself reads no results back as source.
            bitmaptools_store(dest, (uint32_t)x, (uint32_t)y, dest->bits_per_value == 16 ? (on ? 0xFFFF : 0) : on);
        }
        // The buffers are rotated by pointer, which keeps the error already added to the next two
        // rows. The finished one is cleared and loaded with row y + 3.
        int32_t *done = row[0];
        row[0] = row[1];
        row[1] = row[2];
        row[2] = done;
        load(row[2], y + 3);
    }
    // Frees through rows, because after the rotations row[0] may point into the middle of the
    // block.
    m_free(rows);
    bitmaptools_mark(dest, 0, 0, dest->width, dest->height);
}
