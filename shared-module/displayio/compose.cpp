// Tile-grid compositing: geometry set-up and the general pixel loop.
#include "shared-module/displayio/compose.h"

#include "shared-bindings/displayio/Bitmap.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/Palette.h"

bool displayio_compose_general_only = false;

bool displayio_compose_setup(const displayio_tilegrid_t *self, const displayio_area_t *area,
                             const displayio_area_t *overlap, displayio_compose_job_t *job) {
    const displayio_buffer_transform_t *t =
        self->absolute_transform != nullptr ? self->absolute_transform : &displayio_null_transform;
    if (t->scale == 0 || self->tile_width == 0 || self->tile_height == 0 || self->width_in_tiles == 0 ||
        self->height_in_tiles == 0) {
        return false;
    }
    bool swap = t->transpose_xy != self->transpose_xy;
    bool fx = swap ? self->flip_y : self->flip_x;
    bool fy = swap ? self->flip_x : self->flip_y;
    int32_t w = displayio_area_width(area);
    int32_t h = displayio_area_height(area);
    int32_t x_stride = 1, y_stride = w, start = 0;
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
    int32_t x_shift = fx == t->mirror_x ? overlap->x1 - area->x1 : area->x2 - overlap->x2;
    int32_t y_shift = fy == t->mirror_y ? overlap->y1 - area->y1 : area->y2 - overlap->y2;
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
    job->sx = swap ? ly1 : lx1;
    job->ex = swap ? ly2 : lx2;
    job->sy = swap ? lx1 : ly1;
    job->ey = swap ? lx2 : ly2;
    job->start = start + y_stride * y_shift + x_stride * x_shift;
    job->x_stride = x_stride;
    job->y_stride = y_stride;
    return job->sx < job->ex && job->sy < job->ey;
}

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
    if (cs->depth == 0 || cs->depth > 8) {
        return;
    }
    uint32_t ppb = 8 / cs->depth;
    uint32_t o = (uint32_t)offset;
    if (!cs->pixels_in_byte_share_row) {
        uint32_t row = o / area_width, col = o % area_width;
        o = row % ppb + ppb * (col + (row / ppb) * area_width);
    }
    uint32_t shift = cs->depth * (o % ppb);
    if (cs->reverse_pixels_in_byte) {
        shift = cs->depth * (ppb - 1) - shift;
    }
    reinterpret_cast<uint8_t *>(buffer)[o / ppb] |= (uint8_t)(pixel << shift);
}

// Shades one source value through the grid's shader. Output starts opaque.
static inline void shade(vx_obj_t shader, const _displayio_colorspace_t *cs, const displayio_input_pixel_t *in,
                         displayio_output_pixel_t *out) {
    if (vx_obj_is_type(shader, &displayio_palette_type)) {
        displayio_palette_get_color(VX_OBJ_TO_PTR<displayio_palette_t>(shader), cs, in, out);
    } else if (vx_obj_is_type(shader, &displayio_colorconverter_type)) {
        displayio_colorconverter_convert(VX_OBJ_TO_PTR<displayio_colorconverter_t>(shader), cs, in, out);
    } else {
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
    return 0;
}

bool displayio_compose_run_general(displayio_tilegrid_t *self, const uint8_t *tiles,
                                   const _displayio_colorspace_t *cs, const displayio_compose_job_t *job,
                                   uint32_t *mask, uint32_t *buffer) {
    bool opaque = true;
    uint32_t scale = job->transform->scale;
    bool wide = self->tiles_in_bitmap >= 256;
    for (int32_t y = job->sy; y < job->ey; y++) {
        for (int32_t x = job->sx; x < job->ex; x++) {
            int32_t offset = job->start + job->y_stride * (y - job->sy) + job->x_stride * (x - job->sx);
            if (mask[offset / 32] & (1u << (offset & 31))) {
                continue;
            }
            uint32_t lx = (uint32_t)x / scale, ly = (uint32_t)y / scale;
            uint32_t column = (self->top_left_x + lx / self->tile_width) % self->width_in_tiles;
            uint32_t row = (self->top_left_y + ly / self->tile_height) % self->height_in_tiles;
            size_t cell = column + (size_t)self->width_in_tiles * row;
            uint32_t tile = wide ? reinterpret_cast<const uint16_t *>(tiles)[cell] : tiles[cell];
            displayio_input_pixel_t in;
            in.tile_x = (uint16_t)((tile % self->bitmap_width_in_tiles) * self->tile_width + lx % self->tile_width);
            in.tile_y = (uint16_t)((tile / self->bitmap_width_in_tiles) * self->tile_height + ly % self->tile_height);
            in.pixel = source_value(self->bitmap, in.tile_x, in.tile_y);
            in.x = (uint16_t)x;
            in.y = (uint16_t)y;
            in.tile = (uint8_t)tile;
            displayio_output_pixel_t out = {0, true};
            shade(self->pixel_shader, cs, &in, &out);
            if (!out.opaque) {
                opaque = false;
                continue;
            }
            mask[offset / 32] |= 1u << (offset & 31);
            displayio_compose_store(cs, job->area_width, buffer, offset, out.pixel);
        }
    }
    return opaque;
}

bool displayio_compose_run(displayio_tilegrid_t *self, const uint8_t *tiles, const _displayio_colorspace_t *cs,
                           const displayio_compose_job_t *job, uint32_t *mask, uint32_t *buffer) {
    return displayio_compose_run_general(self, tiles, cs, job, mask, buffer);
}
