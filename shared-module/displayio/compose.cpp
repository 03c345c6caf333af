// Tile-grid compositing: geometry set-up and the general pixel loop.
#include "shared-module/displayio/compose.h"

#include "shared-bindings/displayio/Bitmap.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/OnDiskBitmap.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-bindings/tilepalettemapper/TilePaletteMapper.h"

// Draws a tile grid into an area buffer, with one mask bit per pixel recording what is already
// covered. displayio_compose_setup reduces flips, mirrors and transposition to a start offset and
// two strides. displayio_compose_run then picks a loop by how source values are read, shaded and
// stored, or falls back to the general one. Pixels whose mask bit is set are skipped, so what is
// drawn first stays on top; transparent results leave both mask and buffer alone. A run returns
// false when it shaded a transparent pixel.
bool displayio_compose_general_only = false;

// Run a job only after this returns true: the early false leaves it unfilled. The job keeps
// pointers to area and to the transform, so both must outlive it.
bool displayio_compose_setup(const displayio_tilegrid_t *self, const displayio_area_t *area,
                             const displayio_area_t *overlap, displayio_compose_job_t *job) {
    const displayio_buffer_transform_t *t =
        self->absolute_transform != nullptr ? self->absolute_transform : &displayio_null_transform;
    // The loops divide by the scale, the tile size and the grid size, so a zero in one of them is
    // turned away here.
    if (t->scale == 0 || self->tile_width == 0 || self->tile_height == 0 || self->width_in_tiles == 0 ||
        self->height_in_tiles == 0) {
        return false;
    }
    // When the transpositions of grid and parent differ, the grid's x runs along the display's y,
    // so the two flips change places to be expressed in display axes.
    bool swap = t->transpose_xy != self->transpose_xy;
    bool fx = swap ? self->flip_y : self->flip_x;
    bool fy = swap ? self->flip_x : self->flip_y;
    int32_t w = displayio_area_width(area);
    int32_t h = displayio_area_height(area);
    int32_t x_stride = 1, y_stride = w, start = 0;
    // A mirrored axis starts at its far end and steps backwards. For an area 8 wide and 4 high
    // with both axes mirrored, start is 7 + 3 * 8 = 31, the last pixel.
    if (fx != t->mirror_x) {
        x_stride = -1;
        start = w - 1;
    }
    if (fy != t->mirror_y) {
        start += (h - 1) * w;
        y_stride = -y_stride;
    }
    // The overlap in grid pixels at display scale, counted from the grid's
    // edges (its far edge along a mirrored axis), then along the grid's own
    // axes.
    int32_t lx1 = fx != t->mirror_x ? self->span_x2 - overlap->x2 : overlap->x1 - self->span_x1;
    int32_t ly1 = fy != t->mirror_y ? self->span_y2 - overlap->y2 : overlap->y1 - self->span_y1;
    int32_t lx2 = lx1 + (overlap->x2 - overlap->x1);
    int32_t ly2 = ly1 + (overlap->y2 - overlap->y1);
    // Distance from the area edge where the walk begins to the overlap. With the area at 0 to 10
    // and the overlap at 2 to 5, it is 2 unmirrored; mirrored it is 5, and stepping back 5 from
    // pixel 9 lands on 4, the overlap's last pixel.
    int32_t x_shift = fx == t->mirror_x ? overlap->x1 - area->x1 : area->x2 - overlap->x2;
    int32_t y_shift = fy == t->mirror_y ? overlap->y1 - area->y1 : area->y2 - overlap->y2;
    // From here on x means the grid's own x. With the axes exchanged, one step along it moves a
    // whole buffer row, so strides and shifts must be exchanged together.
    if (swap) {
        int32_t s = x_stride;
        x_stride = y_stride;
        y_stride = s;
        s = x_shift;
        x_shift = y_shift;
        y_shift = s;
    }
    job->area = area;
    job->transform = t;
    job->area_width = (uint32_t)w;
    // The ranges are half-open and still at display scale; the loops divide by the scale to reach
    // source pixels.
    job->sx = swap ? ly1 : lx1;
    job->ex = swap ? ly2 : lx2;
    job->sy = swap ? lx1 : ly1;
    job->ey = swap ? lx2 : ly2;
    // Buffer offset of the pixel at (sx, sy), from which the loops count their strides.
    job->start = start + y_stride * y_shift + x_stride * x_shift;
    job->x_stride = x_stride;
    job->y_stride = y_stride;
    return job->sx < job->ex && job->sy < job->ey;
}

// offset counts pixels, not bytes. Depths below 8 are OR-ed into their byte, so the buffer must
// start zeroed and a pixel may be stored only once; the loops here ensure the latter through the
// mask.
void displayio_compose_store(const _displayio_colorspace_t *cs, uint32_t area_width, uint32_t *buffer, int32_t offset,
                             uint32_t pixel) {
    switch (cs->depth) {
        case 16:
            reinterpret_cast<uint16_t *>(buffer)[offset] = (uint16_t)pixel;
            return;
        case 32:
            buffer[offset] = pixel;
            return;
        case 24: {
            uint8_t *b = reinterpret_cast<uint8_t *>(buffer) + 3 * offset;
            b[0] = (uint8_t)pixel;
            b[1] = (uint8_t)(pixel >> 8);
            b[2] = (uint8_t)(pixel >> 16);
            return;
        }
        case 8:
            reinterpret_cast<uint8_t *>(buffer)[offset] = (uint8_t)pixel;
            return;
        default:
            break;
    }
    // Depths without an encoding store nothing, and a zero depth must not reach the division
    // below.
    if (cs->depth == 0 || cs->depth > 8) {
        return;
    }
    uint32_t ppb = 8 / cs->depth;
    uint32_t o = (uint32_t)offset;
    // Here a byte holds ppb vertically stacked pixels, so the offset is renumbered to make them
    // consecutive. With ppb 8 and area_width 10, offset 23 is row 2, column 3; o becomes 2 + 8 * 3
    // = 26, which is byte 3, position 2.
    if (!cs->pixels_in_byte_share_row) {
        uint32_t row = o / area_width, col = o % area_width;
        o = row % ppb + ppb * (col + (row / ppb) * area_width);
    }
    uint32_t shift = cs->depth * (o % ppb);
    // Counts positions from the other end of the byte: at depth 2, position 1 moves from shift 2
    // to shift 4.
    if (cs->reverse_pixels_in_byte) {
        shift = cs->depth * (ppb - 1) - shift;
    }
    reinterpret_cast<uint8_t *>(buffer)[o / ppb] |= (uint8_t)(pixel << shift);
}

// Shades one source value through the grid's shader (a per-tile mapper
// also takes the grid cell). Output starts opaque.
static inline void shade(vx_obj_t shader, const _displayio_colorspace_t *cs, const displayio_input_pixel_t *in,
                         displayio_output_pixel_t *out, uint32_t column = 0, uint32_t row = 0) {
    if (vx_obj_is_type(shader, &displayio_palette_type)) {
        displayio_palette_get_color(VX_OBJ_TO_PTR<displayio_palette_t>(shader), cs, in, out);
    } else if (vx_obj_is_type(shader, &displayio_colorconverter_type)) {
        displayio_colorconverter_convert(VX_OBJ_TO_PTR<displayio_colorconverter_t>(shader), cs, in, out);
    } else if (vx_obj_is_type(shader, &tilepalettemapper_tilepalettemapper_type)) {
        tilepalettemapper_tilepalettemapper_get_color(VX_OBJ_TO_PTR<tilepalettemapper_tilepalettemapper_t>(shader), cs,
                                                      in, out, (uint16_t)column, (uint16_t)row);
    } else {
        // With no known shader the source value is stored as it is, without encoding, and stays
        // opaque.
        out->pixel = in->pixel;
    }
}

// The source value at (x, y) of the grid's bitmap; 0 for other sources and
// for coordinates outside the bitmap.
static inline uint32_t source_value(vx_obj_t source, uint32_t x, uint32_t y) {
    if (vx_obj_is_type(source, &displayio_bitmap_type)) {
        displayio_bitmap_t *b = VX_OBJ_TO_PTR<displayio_bitmap_t>(source);
        if (b->data == nullptr || x >= b->width || y >= b->height) {
            return 0;
        }
        return displayio_bitmap_read(b, x, y);
    }
    if (vx_obj_is_type(source, &displayio_ondiskbitmap_type)) {
        return common_hal_displayio_ondiskbitmap_get_pixel(VX_OBJ_TO_PTR<displayio_ondiskbitmap_t>(source),
                                                           (int16_t)x, (int16_t)y);
    }
    return 0;
}

// Works out each pixel from scratch, with divisions, so it takes every source and shader that
// source_value and shade know. It is also the loop that hands the grid cell to a tile palette
// mapper.
bool displayio_compose_run_general(displayio_tilegrid_t *self, const uint8_t *tiles,
                                   const _displayio_colorspace_t *cs, const displayio_compose_job_t *job,
                                   uint32_t *mask, uint32_t *buffer) {
    bool opaque = true;
    uint32_t scale = job->transform->scale;
    // Map cells are single bytes while tile numbers fit in one; from 256 tiles on they are 16 bits
    // wide.
    bool wide = self->tiles_in_bitmap >= 256;
    for (int32_t y = job->sy; y < job->ey; y++) {
        for (int32_t x = job->sx; x < job->ex; x++) {
            int32_t offset = job->start + job->y_stride * (y - job->sy) + job->x_stride * (x - job->sx);
            // Covered pixels are not shaded, so they have no say in the returned opacity either.
            if (mask[offset / 32] & (1u << (offset & 31))) {
                continue;
            }
            // Undoes the scale, then splits into map cell and position within the tile. With scale
            // 2 and tiles 8 wide, x 19 is source column 9: cell 1, pixel 1. The top-left cell
            // scrolls the map, and the remainder wraps it round.
            uint32_t lx = (uint32_t)x / scale, ly = (uint32_t)y / scale;
            uint32_t column = (self->top_left_x + lx / self->tile_width) % self->width_in_tiles;
            uint32_t row = (self->top_left_y + ly / self->tile_height) % self->height_in_tiles;
            size_t cell = column + (size_t)self->width_in_tiles * row;
            uint32_t tile = wide ? reinterpret_cast<const uint16_t *>(tiles)[cell] : tiles[cell];
            displayio_input_pixel_t in;
            // Tiles are numbered row by row across the bitmap: with 8 by 8 tiles, four to a row,
            // tile 5 starts at (8, 8).
            in.tile_x = (uint16_t)((tile % self->bitmap_width_in_tiles) * self->tile_width + lx % self->tile_width);
            in.tile_y = (uint16_t)((tile / self->bitmap_width_in_tiles) * self->tile_height + ly % self->tile_height);
            in.pixel = source_value(self->bitmap, in.tile_x, in.tile_y);
            in.x = (uint16_t)x;
            in.y = (uint16_t)y;
            in.tile = (uint8_t)tile;
            displayio_output_pixel_t out = {0, true};
            shade(self->pixel_shader, cs, &in, &out, column, row);
            if (!out.opaque) {
                // The mask bit stays clear, so something drawn later can show through here.
                opaque = false;
                continue;
            }
            mask[offset / 32] |= 1u << (offset & 31);
            displayio_compose_store(cs, job->area_width, buffer, offset, out.pixel);
        }
    }
    return opaque;
}

// ---- The fast loops ---------------------------------------------------------
//
// They walk the grid's pixels row by row and, within a row, tile by tile:
// the division by the scale, the tile lookup and the source row are worked
// out once per tile run instead of once per pixel. Each is a template over
// how source values are read, shaded and stored, instantiated only for the
// combinations worth it; everything else takes the incremental loop with
// run-time choices.

// Palette encodings for the values a bitmap of up to 8 bits can hold, filled
// per call from the palette's own cache. Bit 31 marks a transparent value
// (encodings of up to 24 bits leave it free).
#define LUT_TRANSPARENT 0x80000000u
#define LUT_MAX 256

namespace {

// Reads values of a bitmap row of BPV bits each (1, 2, 4 or 8).
template <uint32_t BPV>
struct fetch_bits {
    static constexpr uint32_t per_byte = 8 / BPV;
    static constexpr uint32_t shift = BPV == 1 ? 3 : BPV == 2 ? 2 : BPV == 4 ? 1 : 0;
    static constexpr uint32_t last = per_byte - 1;
    static constexpr uint32_t mask = (1u << BPV) - 1;
    explicit fetch_bits(const displayio_bitmap_t *) {}
    VX_ALWAYS_INLINE uint32_t operator()(const uint8_t *row, uint32_t x) const {
        if constexpr (BPV == 8) {
            return row[x];
        } else {
            // The leftmost value sits in a byte's top bits. With 2 bits per value, x 5 is in byte
            // 1 and is shifted down by (3 - 1) * 2 = 4.
            return (row[x >> shift] >> ((last - (x & last)) * BPV)) & mask;
        }
    }
    // Reads consecutive values from x on, loading each byte once (and only
    // when one of its values is wanted).
    struct cursor {
        const uint8_t *p;
        uint32_t byte;
        uint32_t bits;  // bits of `byte` not yet read
        VX_ALWAYS_INLINE cursor(const uint8_t *row, uint32_t x) {
            p = row + (x >> shift);
            byte = 0;
            bits = 0;
            if constexpr (BPV < 8) {
                byte = *p++;
                // Values to the left of x count as already read: at 2 bits per value, x 5 leaves 6
                // bits. The byte was loaded above, so create a cursor only when at least one value
                // will be read.
                bits = 8 - (x & last) * BPV;
            }
        }
        VX_ALWAYS_INLINE uint32_t next() {
            if constexpr (BPV == 8) {
                return *p++;
            } else {
                // The next byte is loaded only on demand, so finishing a row on a byte boundary
                // does not read beyond it.
                if (bits == 0) {
                    byte = *p++;
                    bits = 8;
                }
                bits -= BPV;
                return (byte >> bits) & mask;
            }
        }
    };
};

// Any bitmap width, chosen at run time.
struct fetch_any {
    const displayio_bitmap_t *b;
    explicit fetch_any(const displayio_bitmap_t *bitmap) : b(bitmap) {}
    VX_ALWAYS_INLINE uint32_t operator()(const uint8_t *row, uint32_t x) const {
        switch (b->bits_per_value) {
            case 32:
                return reinterpret_cast<const uint32_t *>(row)[x];
            case 16:
                return reinterpret_cast<const uint16_t *>(row)[x];
            case 8:
                return row[x];
            default:
                // Same packing as fetch_bits, top bits first, but with the shift and masks taken
                // from the bitmap.
                return (row[x >> b->x_shift] >> ((b->x_mask - (x & b->x_mask)) * b->bits_per_value)) & b->bitmask;
        }
    }
};

// Shading through a table of palette encodings.
struct shade_lut {
    // Points at the table in displayio_compose_run, which has an entry for each value the bitmap
    // can hold, so the lookup needs no range check.
    const uint32_t *lut;
    VX_ALWAYS_INLINE bool operator()(uint32_t v, uint32_t tile_x, uint32_t tile_y, uint32_t *out) const {
        (void)tile_x;
        (void)tile_y;
        uint32_t e = lut[v];
        *out = e;
        return !(e & LUT_TRANSPARENT);
    }
};

// Reads 16- or 32-bit values.
template <uint32_t BPV>
struct fetch_word {
    explicit fetch_word(const displayio_bitmap_t *) {}
    VX_ALWAYS_INLINE uint32_t operator()(const uint8_t *row, uint32_t x) const {
        if constexpr (BPV == 16) {
            return reinterpret_cast<const uint16_t *>(row)[x];
        } else {
            return reinterpret_cast<const uint32_t *>(row)[x];
        }
    }
};

// A colour converter without dithering into RGB565: the conversion itself,
// inline (its one-entry cache saves nothing when neighbours differ).
struct shade_convert_565 {
    displayio_colorspace_t format;
    uint32_t transparent;
    bool swap;
    VX_ALWAYS_INLINE bool operator()(uint32_t v, uint32_t, uint32_t, uint32_t *out) const {
        // The transparent colour is compared with the raw source value, before conversion; out is
        // not written in that case.
        if (v == transparent) {
            return false;
        }
        uint32_t p = displayio_colorspace_to_rgb888_inline(format, v);
        // The same packing as displayio_colorspace_rgb565; the two have to change together.
        uint32_t e = ((p >> 19) & 0x1f) << 11 | ((p >> 10) & 0x3f) << 5 | ((p >> 3) & 0x1f);
        *out = swap ? ((e & 0xff) << 8) | (e >> 8) : e;
        return true;
    }
};

// Shading through the grid's shader, one value at a time.
struct shade_call {
    vx_obj_t shader;
    const _displayio_colorspace_t *cs;
    VX_ALWAYS_INLINE bool operator()(uint32_t v, uint32_t tile_x, uint32_t tile_y, uint32_t *out) const {
        displayio_input_pixel_t in;
        in.pixel = v;
        // compose_rows does not pass display position or tile number, so shaders reached this way
        // see zeros there. The noise in displayio_convert_color needs only tile_x and tile_y,
        // which are real.
        in.x = 0;
        in.y = 0;
        in.tile = 0;
        in.tile_x = (uint16_t)tile_x;
        in.tile_y = (uint16_t)tile_y;
        displayio_output_pixel_t o = {0, true};
        shade(shader, cs, &in, &o);
        *out = o.pixel;
        return o.opaque;
    }
};

// Spares depth 16 the switch that displayio_compose_store goes through for each pixel.
struct store_16 {
    VX_ALWAYS_INLINE void operator()(uint32_t *buffer, int32_t offset, uint32_t pixel) const {
        reinterpret_cast<uint16_t *>(buffer)[offset] = (uint16_t)pixel;
    }
};

struct store_any {
    const _displayio_colorspace_t *cs;
    uint32_t area_width;
    VX_ALWAYS_INLINE void operator()(uint32_t *buffer, int32_t offset, uint32_t pixel) const {
        displayio_compose_store(cs, area_width, buffer, offset, pixel);
    }
};

// A run of one source pixel per display pixel, left to right: the mask is
// taken a word (32 pixels) at a time, so that pixels already covered are
// skipped wholesale and uncovered ones are shaded without testing each bit.
template <typename Fetch, typename Shade, typename Store>
VX_ALWAYS_INLINE bool forward_run(const Fetch fetch, const Shade shader, const Store store, const uint8_t *src,
                                  uint32_t src_x, uint32_t src_y, int32_t offset, int32_t run, uint32_t *mask,
                                  uint32_t *buffer) {
    bool opaque = true;
    while (run > 0) {
        uint32_t first = (uint32_t)offset & 31;
        // Cuts the run at the next mask word. A run of 50 from offset 40 starts at bit 8, so it is
        // done as 24 pixels and then 26.
        int32_t n = 32 - (int32_t)first;
        if (n > run) {
            n = run;
        }
        uint32_t *m = &mask[offset >> 5];
        uint32_t mw = *m;
        // Shifting a 32-bit value by 32 is undefined, so a full word has its own constant. Four
        // pixels from bit 8 give 0xF00.
        uint32_t span = (n == 32 ? 0xffffffffu : ((1u << n) - 1)) << first;
        uint32_t covered = mw & span;
        if (covered != span) {
            // New bits collect in add and reach memory once per word; mw keeps the state from
            // before this stretch.
            uint32_t add = 0;
            uint32_t bit = 1u << first;
            if (covered == 0) {
                for (int32_t i = 0; i < n; i++, bit <<= 1) {
                    uint32_t pixel;
                    if (shader(fetch(src, src_x + (uint32_t)i), src_x + (uint32_t)i, src_y, &pixel)) {
                        add |= bit;
                        store(buffer, offset + i, pixel);
                    } else {
                        opaque = false;
                    }
                }
            } else {
                for (int32_t i = 0; i < n; i++, bit <<= 1) {
                    if (mw & bit) {
                        continue;
                    }
                    uint32_t pixel;
                    if (shader(fetch(src, src_x + (uint32_t)i), src_x + (uint32_t)i, src_y, &pixel)) {
                        add |= bit;
                        store(buffer, offset + i, pixel);
                    } else {
                        opaque = false;
                    }
                }
            }
            *m = mw | add;
        }
        offset += n;
        src_x += (uint32_t)n;
        run -= n;
    }
    return opaque;
}

// The same for palette tables over a bitmap of up to 8 bits: values are
// read with a cursor.
template <uint32_t BPV, typename Store>
VX_ALWAYS_INLINE bool forward_run(const fetch_bits<BPV> fetch, const shade_lut shader, const Store store,
                                  const uint8_t *src, uint32_t src_x, uint32_t src_y, int32_t offset, int32_t run,
                                  uint32_t *mask, uint32_t *buffer) {
    (void)fetch;
    (void)src_y;
    bool opaque = true;
    // Overload resolution prefers this version whenever fetch_bits meets shade_lut, because its
    // parameters are more specialised.
    const uint32_t *lut = shader.lut;
    typename fetch_bits<BPV>::cursor values(src, src_x);
    while (run > 0) {
        uint32_t first = (uint32_t)offset & 31;
        int32_t n = 32 - (int32_t)first;
        if (n > run) {
            n = run;
        }
        uint32_t *m = &mask[offset >> 5];
        uint32_t mw = *m;
        uint32_t span = (n == 32 ? 0xffffffffu : ((1u << n) - 1)) << first;
        uint32_t covered = mw & span;
        uint32_t add = 0;
        uint32_t bit = 1u << first;
        // Covered pixels must still be taken from the cursor, or later values would land at the
        // wrong offsets. This is where the loop differs from the general version, which can jump
        // ahead.
        if (covered == span) {
            for (int32_t i = 0; i < n; i++) {
                values.next();
            }
        } else if (covered == 0) {
            for (int32_t i = 0; i < n; i++, bit <<= 1) {
                uint32_t e = lut[values.next()];
                if (!(e & LUT_TRANSPARENT)) {
                    add |= bit;
                    store(buffer, offset + i, e);
                } else {
                    opaque = false;
                }
            }
        } else {
            for (int32_t i = 0; i < n; i++, bit <<= 1) {
                // Read before the mask test, so that a skipped pixel still moves the cursor on.
                uint32_t e = lut[values.next()];
                if (mw & bit) {
                    continue;
                }
                if (!(e & LUT_TRANSPARENT)) {
                    add |= bit;
                    store(buffer, offset + i, e);
                } else {
                    opaque = false;
                }
            }
        }
        *m = mw | add;
        offset += n;
        run -= n;
    }
    return opaque;
}

// The walk itself. Returns true when every pixel it shaded was opaque.
template <typename Fetch, typename Shade, typename Store>
__attribute__((noinline)) bool compose_rows(const displayio_tilegrid_t *self, const uint8_t *tiles, const displayio_bitmap_t *bitmap,
                  const displayio_compose_job_t *job, const Fetch fetch, const Shade shader, const Store store,
                  uint32_t *mask, uint32_t *buffer) {
    const uint32_t scale = job->transform->scale;
    const uint32_t tw = self->tile_width, th = self->tile_height;
    const uint32_t wit = self->width_in_tiles, hit = self->height_in_tiles;
    const uint32_t bwt = self->bitmap_width_in_tiles;
    const bool wide = self->tiles_in_bitmap >= 256;
    // The bitmap's stride counts 32-bit words, while the loops address rows in bytes.
    const size_t stride_bytes = (size_t)bitmap->stride * sizeof(uint32_t);
    const uint8_t *data = reinterpret_cast<const uint8_t *>(bitmap->data);
    const int32_t x_stride = job->x_stride;
    bool opaque = true;

    // Where the first column of every row starts.
    const uint32_t lx0 = (uint32_t)job->sx / scale;
    // Display pixels already used up of the first source pixel: with scale 3, sx 7 starts in
    // source pixel 2 with 1 of its 3 columns behind it.
    const uint32_t xsub0 = (uint32_t)job->sx % scale;
    const uint32_t col0 = (self->top_left_x + lx0 / tw) % wit;
    const uint32_t xin0 = lx0 % tw;

    uint32_t ly = (uint32_t)job->sy / scale;
    uint32_t ysub = (uint32_t)job->sy % scale;
    uint32_t row = (self->top_left_y + ly / th) % hit;
    uint32_t yin = ly % th;
    // row_offset follows the start of each row, so offset can step freely within one.
    int32_t row_offset = job->start;
    for (int32_t y = job->sy; y < job->ey; y++) {
        const size_t cell_row = (size_t)row * wit;
        uint32_t col = col0, xin = xin0, xsub = xsub0;
        int32_t offset = row_offset;
        int32_t x = job->sx;
        while (x < job->ex) {
            uint32_t tile = wide ? reinterpret_cast<const uint16_t *>(tiles)[cell_row + col] : tiles[cell_row + col];
            // Display pixels left in this tile along the row.
            int32_t run = (int32_t)((tw - xin) * scale - xsub);
            // With tiles 8 wide, scale 2, xin 3 and xsub 1, there are (8 - 3) * 2 - 1 = 9 display
            // pixels left in the tile; the last run is cut at the job's edge.
            if (run > job->ex - x) {
                run = job->ex - x;
            }
            x += run;
            if (tile >= self->tiles_in_bitmap) {
                // No such tile: every pixel reads as value 0, as outside a bitmap.
                uint32_t pixel;
                // Value and coordinates are the same for the whole run, so shading once is enough.
                bool ok = shader(0, 0, 0, &pixel);
                for (; run > 0; run--, offset += x_stride) {
                    uint32_t bit = 1u << (offset & 31);
                    uint32_t *m = &mask[offset >> 5];
                    if (*m & bit) {
                        continue;
                    }
                    if (!ok) {
                        opaque = false;
                        continue;
                    }
                    *m |= bit;
                    store(buffer, offset, pixel);
                }
            } else {
                // Column and row in the bitmap: the tile's corner plus the position inside the
                // tile.
                uint32_t src_x = (tile % bwt) * tw + xin;
                uint32_t src_y = (tile / bwt) * th + yin;
                const uint8_t *src = data + stride_bytes * src_y;
                // forward_run needs source neighbours to be buffer neighbours. Scaled, mirrored or
                // transposed grids go pixel by pixel instead.
                if (scale == 1 && x_stride == 1) {
                    opaque &= forward_run(fetch, shader, store, src, src_x, src_y, offset, run, mask, buffer);
                    offset += run;
                    run = 0;
                } else {
                    // Display pixels the current source pixel still has to fill. The first may be
                    // partial: scale 3 with xsub 1 gives 2, and the following ones get 3.
                    uint32_t rep = scale - xsub;
                    for (; run > 0; run--, offset += x_stride) {
                        uint32_t bit = 1u << (offset & 31);
                        uint32_t *m = &mask[offset >> 5];
                        if (!(*m & bit)) {
                            uint32_t pixel;
                            if (shader(fetch(src, src_x), src_x, src_y, &pixel)) {
                                *m |= bit;
                                store(buffer, offset, pixel);
                            } else {
                                opaque = false;
                            }
                        }
                        // Counted for covered pixels too, so that src_x keeps pace with offset.
                        if (--rep == 0) {
                            rep = scale;
                            src_x++;
                        }
                    }
                }
            }
            // col starts below wit and moves by one, so a comparison is enough to wrap it, without
            // a division.
            col = col + 1 == wit ? 0 : col + 1;
            // Only the first tile of a row can begin part way in; the following ones start at
            // their left edge.
            xin = 0;
            xsub = 0;
        }
        row_offset += job->y_stride;
        // The vertical position advances like a counter with carries: after scale display rows
        // comes the next source row, after th source rows the next map row, which wraps at the
        // bottom of the map.
        if (++ysub == scale) {
            ysub = 0;
            if (++yin == th) {
                yin = 0;
                row = row + 1 == hit ? 0 : row + 1;
            }
        }
    }
    return opaque;
}

// Chooses the store once per call, which keeps the depth test out of the pixel loop when the panel
// has 16 bits per pixel.
template <typename Fetch, typename Shade>
bool compose_store(const displayio_tilegrid_t *self, const uint8_t *tiles, const displayio_bitmap_t *bitmap,
                   const _displayio_colorspace_t *cs, const displayio_compose_job_t *job, const Fetch &fetch,
                   const Shade &shader, uint32_t *mask, uint32_t *buffer) {
    if (cs->depth == 16) {
        return compose_rows(self, tiles, bitmap, job, fetch, shader, store_16(), mask, buffer);
    }
    return compose_rows(self, tiles, bitmap, job, fetch, shader, store_any{cs, job->area_width}, mask, buffer);
}

}  // namespace

bool displayio_compose_run(displayio_tilegrid_t *self, const uint8_t *tiles, const _displayio_colorspace_t *cs,
                           const displayio_compose_job_t *job, uint32_t *mask, uint32_t *buffer) {
    // The fast loops read bitmap memory directly and do not tell the shader which grid cell it is
    // in, so other sources and tile palette mappers take the general loop.
    // displayio_compose_general_only sends everything there.
    if (displayio_compose_general_only || !vx_obj_is_type(self->bitmap, &displayio_bitmap_type) ||
        vx_obj_is_type(self->pixel_shader, &tilepalettemapper_tilepalettemapper_type)) {
        return displayio_compose_run_general(self, tiles, cs, job, mask, buffer);
    }
    const displayio_bitmap_t *bitmap = VX_OBJ_TO_PTR<const displayio_bitmap_t>(self->bitmap);
    // The general loop reads a bitmap without data as zeros, while compose_rows would follow the
    // pointer.
    if (bitmap->data == nullptr) {
        return displayio_compose_run_general(self, tiles, cs, job, mask, buffer);
    }
    vx_obj_t shader = self->pixel_shader;
    // Without dithering a palette value has one encoding wherever it appears, so it can be looked
    // up. At most 8 bits per value bounds the table at 256 entries, and a depth of at most 24
    // keeps the transparency bit free.
    if (bitmap->bits_per_value <= 8 && cs->depth <= 24 && vx_obj_is_type(shader, &displayio_palette_type) &&
        !VX_OBJ_TO_PTR<displayio_palette_t>(shader)->dither) {
        displayio_palette_t *palette = VX_OBJ_TO_PTR<displayio_palette_t>(shader);
        uint32_t values = 1u << bitmap->bits_per_value;
        uint32_t lut[LUT_MAX];
        // A bitmap can hold values the palette lacks. With 4 bits per value and 10 colours,
        // entries 0 to 9 come from the palette and 10 to 15 become transparent.
        uint32_t known = values < palette->color_count ? values : palette->color_count;
        for (uint32_t v = 0; v < known; v++) {
            const _displayio_color_t *c = &palette->colors[v];
            if (c->transparent) {
                lut[v] = LUT_TRANSPARENT;
            } else if (displayio_palette_cache_valid(c, cs)) {
                lut[v] = c->cached_color;
            } else {
                // The cached encoding does not fit this colour space, so the palette is asked.
                // Position is passed as zero, dithering having been ruled out above.
                displayio_input_pixel_t in = {v, 0, 0, 0, 0, 0};
                displayio_output_pixel_t out = {0, true};
                displayio_palette_get_color(palette, cs, &in, &out);
                lut[v] = out.opaque ? out.pixel : LUT_TRANSPARENT;
            }
        }
        for (uint32_t v = known; v < values; v++) {
            lut[v] = LUT_TRANSPARENT;
        }
        // The shader object only points at lut, which lives in this call's frame until the loops
        // below return.
        shade_lut sh = {lut};
        switch (bitmap->bits_per_value) {
            case 1:
                return compose_store(self, tiles, bitmap, cs, job, fetch_bits<1>(bitmap), sh, mask, buffer);
            case 2:
                return compose_store(self, tiles, bitmap, cs, job, fetch_bits<2>(bitmap), sh, mask, buffer);
            case 4:
                return compose_store(self, tiles, bitmap, cs, job, fetch_bits<4>(bitmap), sh, mask, buffer);
            default:
                return compose_store(self, tiles, bitmap, cs, job, fetch_bits<8>(bitmap), sh, mask, buffer);
        }
    }
    if (cs->depth == 16 && vx_obj_is_type(shader, &displayio_colorconverter_type) &&
        !VX_OBJ_TO_PTR<displayio_colorconverter_t>(shader)->dither) {
        const displayio_colorconverter_t *conv = VX_OBJ_TO_PTR<const displayio_colorconverter_t>(shader);
        // The converter itself is bypassed, so the settings that shape its output are copied here;
        // a new setting of that sort would have to be added to shade_convert_565 as well.
        shade_convert_565 sh = {(displayio_colorspace_t)conv->input_colorspace, conv->transparent_color,
                                cs->reverse_bytes_in_word};
        switch (bitmap->bits_per_value) {
            case 16:
                return compose_rows(self, tiles, bitmap, job, fetch_word<16>(bitmap), sh, store_16(), mask, buffer);
            // Only 16-bit bitmaps get a reader of their own; other widths choose theirs at each
            // pixel.
            default:
                return compose_rows(self, tiles, bitmap, job, fetch_any(bitmap), sh, store_16(), mask, buffer);
        }
    }
    // What is left, such as dithered palettes or converters for other depths, is shaded value by
    // value through shade, with bitmap width and panel depth chosen at run time.
    shade_call sh = {shader, cs};
    return compose_rows(self, tiles, bitmap, job, fetch_any(bitmap), sh, store_any{cs, job->area_width}, mask, buffer);
}
